// The PortAudio sound device: one duplex stream at a rate both devices accept, resampled
// to and from the bridge's 8000 Hz, with the echo canceller on the microphone.
#include <portaudio.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "stack/base/log.h"
#include "stack/media/echo_canceller.h"
#include "stack/media/port.h"
#include "stack/media/resampler.h"
#include "stack/media/sample_fifo.h"
#include "stack/media/sound_device.h"

#if defined(__SANITIZE_ADDRESS__)
#define TVX_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TVX_LEAK_CHECKER 1
#endif
#endif
#ifdef TVX_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

namespace tvx::media {

namespace {

constexpr const char* kSender = "sound device";
constexpr unsigned kEchoTailMs = 200;
constexpr unsigned kFramesPerSecond = 1000 / 20;
// Buffered audio in either direction, in 20-ms frames at the device's rate.
constexpr unsigned kFifoFrames = 10;

// ALSA's plugin modules, which PortAudio loads with dlopen while it probes devices,
// allocate in their static constructors and never free, then get unloaded. That is
// theirs to fix; the leak checker is told to pass over what this thread allocates
// meanwhile.
class ThirdPartyLeakPause {
 public:
#ifdef TVX_LEAK_CHECKER
  ThirdPartyLeakPause() { __lsan_disable(); }
  ~ThirdPartyLeakPause() { __lsan_enable(); }
#else
  ThirdPartyLeakPause() {}
  ~ThirdPartyLeakPause() {}
#endif
  ThirdPartyLeakPause(const ThirdPartyLeakPause&) = delete;
  ThirdPartyLeakPause& operator=(const ThirdPartyLeakPause&) = delete;
};

PaError initialize_portaudio() {
  ThirdPartyLeakPause pause;
  return Pa_Initialize();
}

// Keeps PortAudio initialised while it lives; PortAudio counts nested initialisations.
class PortAudioSession {
 public:
  PortAudioSession() : error_(initialize_portaudio()) {}
  ~PortAudioSession() {
    if (error_ == paNoError) Pa_Terminate();
  }
  PortAudioSession(const PortAudioSession&) = delete;
  PortAudioSession& operator=(const PortAudioSession&) = delete;
  bool ok() const { return error_ == paNoError; }

 private:
  PaError error_;
};

// ALSA's "null" device swallows audio without keeping time, so it cannot clock the bridge.
bool is_timeless_device(const PaDeviceInfo& info) { return info.name && std::strcmp(info.name, "null") == 0; }

status_t status_from_pa(PaError error) {
  switch (error) {
    case paInvalidDevice:
    case paDeviceUnavailable:
      return base::kMediaErrSoundDeviceNotFound;
    case paInsufficientMemory:
      return base::kErrNoMemory;
    case paInvalidSampleRate:
    case paInvalidChannelCount:
    case paSampleFormatNotSupported:
      return base::kErrNotSupported;
    default:
      return base::kErrUnknown;
  }
}

PaStreamParameters stream_parameters(PaDeviceIndex device, int channels, bool input) {
  const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
  PaStreamParameters params{};
  params.device = device;
  params.channelCount = channels;
  params.sampleFormat = paInt16;
  params.suggestedLatency = input ? info->defaultLowInputLatency : info->defaultLowOutputLatency;
  return params;
}

class PortAudioDevice final : public SoundDevice {
 public:
  PortAudioDevice(FrameClock clock, unsigned rate, int in_channels, int out_channels, bool ec_enabled)
      : clock_(std::move(clock)),
        in_channels_(in_channels),
        out_channels_(out_channels),
        to_bridge_(rate, kBridgeClockRate),
        from_bridge_(kBridgeClockRate, rate),
        captured_(kBridgeFrameSamples * kFifoFrames),
        playback_(rate / kFramesPerSecond * kFifoFrames),
        scratch_(std::max<size_t>(to_bridge_.max_output(rate / kFramesPerSecond * kFifoFrames),
                                  from_bridge_.max_output(kBridgeFrameSamples))) {
    if (ec_enabled) echo_.emplace(kBridgeFrameSamples, kBridgeClockRate, kEchoTailMs);
    // One frame of silence in hand absorbs the resampler's uneven output.
    std::vector<int16_t> silence(rate / kFramesPerSecond);
    playback_.push(silence);
    mono_.resize(rate / kFramesPerSecond * kFifoFrames);
  }

  ~PortAudioDevice() override {
    if (stream_) {
      Pa_StopStream(stream_);  // returns once the callback has finished
      Pa_CloseStream(stream_);
    }
  }

  bool is_null() const override { return false; }
  bool resamplers_valid() const { return to_bridge_.valid() && from_bridge_.valid(); }

  PaError open(const PaStreamParameters& in, const PaStreamParameters& out, double rate) {
    ThirdPartyLeakPause pause;
    PaError error = Pa_OpenStream(&stream_, &in, &out, rate, static_cast<unsigned long>(rate) / kFramesPerSecond,
                                  paClipOff, &PortAudioDevice::on_audio, this);
    if (error != paNoError) {
      stream_ = nullptr;
      return error;
    }
    error = Pa_StartStream(stream_);
    if (error != paNoError) {
      Pa_CloseStream(stream_);
      stream_ = nullptr;
    }
    return error;
  }

 private:
  static int on_audio(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                      PaStreamCallbackFlags, void* user) {
    static_cast<PortAudioDevice*>(user)->exchange(static_cast<const int16_t*>(input), static_cast<int16_t*>(output),
                                                  frames);
    return paContinue;
  }

  void exchange(const int16_t* input, int16_t* output, unsigned long frames) {
    const size_t count = std::min<size_t>(frames, mono_.size());
    for (size_t i = 0; i < count; ++i) {
      // The first channel is the microphone; others are ignored.
      mono_[i] = input ? input[i * static_cast<size_t>(in_channels_)] : int16_t{0};
    }
    const size_t converted = to_bridge_.process(std::span(mono_).first(count), scratch_);
    captured_.push(std::span(scratch_).first(converted));

    while (captured_.size() >= kBridgeFrameSamples) {
      captured_.pop(frame_in_);
      if (echo_) echo_->cancel(frame_in_, frame_out_);
      clock_(frame_in_, frame_out_);
      const size_t played = from_bridge_.process(frame_out_, scratch_);
      playback_.push(std::span(scratch_).first(played));
    }

    if (!output) return;
    playback_.pop(std::span(mono_).first(count));
    for (size_t i = 0; i < count; ++i) {
      for (int c = 0; c < out_channels_; ++c) output[i * static_cast<size_t>(out_channels_) + static_cast<size_t>(c)] = mono_[i];
    }
    for (size_t i = count * static_cast<size_t>(out_channels_); i < frames * static_cast<size_t>(out_channels_); ++i) {
      output[i] = 0;
    }
  }

  PortAudioSession session_;
  PaStream* stream_ = nullptr;
  FrameClock clock_;
  int in_channels_;
  int out_channels_;
  Resampler to_bridge_;
  Resampler from_bridge_;
  std::optional<EchoCanceller> echo_;
  SampleFifo captured_;
  SampleFifo playback_;
  std::vector<int16_t> mono_;
  std::vector<int16_t> scratch_;
  std::array<int16_t, kBridgeFrameSamples> frame_in_{};
  std::array<int16_t, kBridgeFrameSamples> frame_out_{};  // also the echo reference
};

// Mono when the device takes it, else its first two channels.
int pick_channels(PaDeviceIndex device, bool input, double rate) {
  const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
  const int available = input ? info->maxInputChannels : info->maxOutputChannels;
  for (int channels : {1, 2}) {
    if (channels > available) break;
    const PaStreamParameters params = stream_parameters(device, channels, input);
    const PaError error = input ? Pa_IsFormatSupported(&params, nullptr, rate) : Pa_IsFormatSupported(nullptr, &params, rate);
    if (error == paFormatIsSupported) return channels;
  }
  return 0;
}

}  // namespace

std::vector<SoundDeviceInfo> enumerate_sound_devices() {
  std::vector<SoundDeviceInfo> devices;
  PortAudioSession session;
  if (!session.ok()) return devices;
  const PaDeviceIndex count = Pa_GetDeviceCount();
  for (PaDeviceIndex i = 0; i < count; ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (!info) continue;
    SoundDeviceInfo device;
    device.name = std::string(info->name ? info->name : "").substr(0, kMaxSoundDeviceNameLength);
    device.input_count = static_cast<unsigned>(std::max(info->maxInputChannels, 0));
    device.output_count = static_cast<unsigned>(std::max(info->maxOutputChannels, 0));
    device.default_sample_rate = static_cast<unsigned>(info->defaultSampleRate);
    devices.push_back(std::move(device));
  }
  return devices;
}

status_t open_portaudio_device(int capture_dev, int playback_dev, bool ec_enabled, FrameClock clock,
                               std::unique_ptr<SoundDevice>* out) {
  PortAudioSession session;
  if (!session.ok()) return base::kMediaErrSoundDeviceNotFound;
  const PaDeviceIndex count = Pa_GetDeviceCount();
  const PaDeviceIndex capture = capture_dev == -1 ? Pa_GetDefaultInputDevice() : capture_dev;
  const PaDeviceIndex playback = playback_dev == -1 ? Pa_GetDefaultOutputDevice() : playback_dev;
  if (capture < 0 || capture >= count || playback < 0 || playback >= count) return base::kMediaErrSoundDeviceNotFound;
  const PaDeviceInfo* capture_info = Pa_GetDeviceInfo(capture);
  const PaDeviceInfo* playback_info = Pa_GetDeviceInfo(playback);
  if (!capture_info || !playback_info || capture_info->maxInputChannels < 1 || playback_info->maxOutputChannels < 1 ||
      is_timeless_device(*capture_info) || is_timeless_device(*playback_info)) {
    return base::kMediaErrSoundDeviceNotFound;
  }

  PaError last_error = paInvalidSampleRate;
  for (double rate : {playback_info->defaultSampleRate, capture_info->defaultSampleRate, 48000.0, 44100.0, 16000.0, 8000.0}) {
    const int in_channels = pick_channels(capture, true, rate);
    const int out_channels = pick_channels(playback, false, rate);
    if (in_channels == 0 || out_channels == 0) continue;
    const PaStreamParameters in = stream_parameters(capture, in_channels, true);
    const PaStreamParameters outp = stream_parameters(playback, out_channels, false);
    if (Pa_IsFormatSupported(&in, &outp, rate) != paFormatIsSupported) continue;
    auto device = std::make_unique<PortAudioDevice>(clock, static_cast<unsigned>(rate), in_channels, out_channels,
                                                    ec_enabled);
    if (!device->resamplers_valid()) continue;
    last_error = device->open(in, outp, rate);
    if (last_error != paNoError) continue;
    base::log::write(4, kSender, "Sound device opened: capture \"%s\", playback \"%s\", %u Hz", capture_info->name,
                     playback_info->name, static_cast<unsigned>(rate));
    *out = std::move(device);
    return base::kSuccess;
  }
  base::log::write(3, kSender, "Sound device cannot be opened: %s", Pa_GetErrorText(last_error));
  return status_from_pa(last_error);
}

}  // namespace tvx::media

