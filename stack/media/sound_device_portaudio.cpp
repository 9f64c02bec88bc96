// The PortAudio sound device: a capture and a playback stream, each at a rate its device
// accepts, resampled to and from the bridge's 8000 Hz, with the echo canceller on the
// microphone.
#include <portaudio.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>

#include "stack/base/log.h"
#include "stack/media/audio_library_log.h"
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
// Microphone audio waiting for the bridge. Sound servers hand over capture and ask for
// playback in bursts that grow under load, so there is room for a second of it; delay
// that is never needed is trimmed every kTrimTicks (see trim_capture_delay).
constexpr unsigned kCaptureFifoFrames = 50;
constexpr unsigned kTrimTicks = 100;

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
  route_audio_library_messages_to_log();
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

// Stream parameters PortAudio accepts for one side at one rate: mono when the device
// takes it, else its first two channels.
bool pick_parameters(PaDeviceIndex device, bool input, double rate, PaStreamParameters* out) {
  const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
  const int available = input ? info->maxInputChannels : info->maxOutputChannels;
  for (int channels : {1, 2}) {
    if (channels > available) break;
    const PaStreamParameters params = stream_parameters(device, channels, input);
    const PaError error =
        input ? Pa_IsFormatSupported(&params, nullptr, rate) : Pa_IsFormatSupported(nullptr, &params, rate);
    if (error == paFormatIsSupported) {
      *out = params;
      return true;
    }
  }
  return false;
}

// One half-duplex PortAudio stream; closing it waits for its callback to finish.
class PaStreamHandle {
 public:
  PaStreamHandle() = default;
  ~PaStreamHandle() { close(); }
  PaStreamHandle(const PaStreamHandle&) = delete;
  PaStreamHandle& operator=(const PaStreamHandle&) = delete;

  PaError open(const PaStreamParameters* in, const PaStreamParameters* out, double rate, PaStreamCallback* callback,
               void* user) {
    ThirdPartyLeakPause pause;
    const PaError error = Pa_OpenStream(&stream_, in, out, rate, static_cast<unsigned long>(rate) / kFramesPerSecond,
                                        paClipOff, callback, user);
    if (error != paNoError) stream_ = nullptr;
    return error;
  }
  PaError start() { return Pa_StartStream(stream_); }
  // Waits for the callback to finish; the stream stays open for a later start().
  void stop() {
    if (!stopped()) Pa_StopStream(stream_);
  }
  bool stopped() const { return !stream_ || Pa_IsStreamStopped(stream_) == 1; }
  void close() {
    if (!stream_) return;
    Pa_StopStream(stream_);
    Pa_CloseStream(stream_);
    stream_ = nullptr;
  }

 private:
  PaStream* stream_ = nullptr;
};

// Capture and playback run as two half-duplex streams (a duplex stream over some ALSA
// plugins stalls). Playback keeps the time: each of its callbacks runs as many bridge
// ticks as it needs, with the microphone frames that capture queued meanwhile.
class PortAudioDevice final : public SoundDevice {
 public:
  PortAudioDevice(FrameClock clock, unsigned capture_rate, unsigned playback_rate, bool ec_enabled)
      : clock_(std::move(clock)),
        to_bridge_(capture_rate, kBridgeClockRate),
        from_bridge_(kBridgeClockRate, playback_rate),
        captured_(kBridgeFrameSamples * kCaptureFifoFrames),
        playback_(playback_rate / kFramesPerSecond * kFifoFrames),
        capture_mono_(capture_rate / kFramesPerSecond * kFifoFrames),
        capture_scratch_(to_bridge_.max_output(capture_mono_.size())),
        playback_mono_(playback_rate / kFramesPerSecond * kFifoFrames),
        playback_scratch_(from_bridge_.max_output(kBridgeFrameSamples)) {
    if (ec_enabled) echo_.emplace(kBridgeFrameSamples, kBridgeClockRate, kEchoTailMs);
  }

  ~PortAudioDevice() override {
    playback_stream_.close();
    capture_stream_.close();
  }

  bool is_null() const override { return false; }

  void stop_clock() override {
    playback_stream_.stop();
    capture_stream_.stop();
  }

  void start_clock() override {
    if (capture_stream_.stopped() && playback_stream_.stopped()) {
      // No callback runs: what the streams left in the queues is stale and goes.
      captured_.discard(captured_.size());
      playback_.discard(playback_.size());
      min_captured_ = SIZE_MAX;
      ticks_since_trim_ = 0;
    }
    restart(capture_stream_, "capture");
    restart(playback_stream_, "playback");
  }

  bool resamplers_valid() const { return to_bridge_.valid() && from_bridge_.valid(); }

  PaError open(const PaStreamParameters& in, double capture_rate, const PaStreamParameters& out,
               double playback_rate) {
    capture_channels_ = static_cast<size_t>(in.channelCount);
    playback_channels_ = static_cast<size_t>(out.channelCount);
    PaError error = capture_stream_.open(&in, nullptr, capture_rate, &PortAudioDevice::on_capture, this);
    if (error == paNoError) {
      error = playback_stream_.open(nullptr, &out, playback_rate, &PortAudioDevice::on_playback, this);
    }
    if (error == paNoError) error = capture_stream_.start();
    if (error == paNoError) error = playback_stream_.start();
    if (error != paNoError) {
      playback_stream_.close();
      capture_stream_.close();
    }
    return error;
  }

 private:
  static void restart(PaStreamHandle& stream, const char* side) {
    if (!stream.stopped()) return;
    if (const PaError error = stream.start(); error != paNoError) {
      base::log::write(3, kSender, "Sound device %s cannot restart: %s", side, Pa_GetErrorText(error));
    }
  }

  static int on_capture(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags, void* user) {
    static_cast<PortAudioDevice*>(user)->capture(static_cast<const int16_t*>(input), frames);
    return paContinue;
  }

  static int on_playback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                         PaStreamCallbackFlags, void* user) {
    static_cast<PortAudioDevice*>(user)->play(static_cast<int16_t*>(output), frames);
    return paContinue;
  }

  void capture(const int16_t* input, unsigned long frames) {
    if (!input) return;
    const size_t count = std::min<size_t>(frames, capture_mono_.size());
    // The first channel is the microphone; others are ignored.
    for (size_t i = 0; i < count; ++i) capture_mono_[i] = input[i * capture_channels_];
    const size_t converted = to_bridge_.process(std::span(capture_mono_).first(count), capture_scratch_);
    std::lock_guard lock(captured_mutex_);
    captured_.push(std::span(capture_scratch_).first(converted));
  }

  // Called with captured_mutex_ held before each tick. When the queued microphone audio
  // never fell below one frame during the last kTrimTicks ticks, the excess is delay that
  // no burst needed: it is dropped, keeping one frame in hand.
  void trim_capture_delay() {
    min_captured_ = std::min(min_captured_, captured_.size());
    if (++ticks_since_trim_ < kTrimTicks) return;
    if (min_captured_ > kBridgeFrameSamples) captured_.discard(min_captured_ - kBridgeFrameSamples);
    ticks_since_trim_ = 0;
    min_captured_ = SIZE_MAX;
  }

  void play(int16_t* output, unsigned long frames) {
    const size_t count = std::min<size_t>(frames, playback_mono_.size());
    while (playback_.size() < count) {
      {
        std::lock_guard lock(captured_mutex_);
        trim_capture_delay();
        captured_.pop(frame_in_);  // silence where the microphone lags
      }
      if (echo_) echo_->cancel(frame_in_, frame_out_);
      clock_(frame_in_, frame_out_);
      const size_t played = from_bridge_.process(frame_out_, playback_scratch_);
      playback_.push(std::span(playback_scratch_).first(played));
      if (played == 0) break;
    }
    playback_.pop(std::span(playback_mono_).first(count));
    for (size_t i = 0; i < count; ++i) {
      for (size_t c = 0; c < playback_channels_; ++c) output[i * playback_channels_ + c] = playback_mono_[i];
    }
    std::fill(output + count * playback_channels_, output + frames * playback_channels_, int16_t{0});
  }

  PortAudioSession session_;  // outlives the streams
  FrameClock clock_;
  size_t capture_channels_ = 1;
  size_t playback_channels_ = 1;
  Resampler to_bridge_;
  Resampler from_bridge_;
  std::optional<EchoCanceller> echo_;

  std::mutex captured_mutex_;  // captured_ and its trimming, shared by the two callbacks
  SampleFifo captured_;
  size_t min_captured_ = SIZE_MAX;
  unsigned ticks_since_trim_ = 0;
  SampleFifo playback_;  // the playback callback's own
  std::vector<int16_t> capture_mono_;
  std::vector<int16_t> capture_scratch_;
  std::vector<int16_t> playback_mono_;
  std::vector<int16_t> playback_scratch_;
  std::array<int16_t, kBridgeFrameSamples> frame_in_{};
  std::array<int16_t, kBridgeFrameSamples> frame_out_{};  // also the echo reference

  // Declared last, destroyed first: no callback runs on a half-destroyed device.
  PaStreamHandle capture_stream_;
  PaStreamHandle playback_stream_;
};

// The rates worth trying for a device, its own first.
std::vector<double> candidate_rates(const PaDeviceInfo& info) {
  return {info.defaultSampleRate, 48000.0, 44100.0, 16000.0, 8000.0};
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
  for (double capture_rate : candidate_rates(*capture_info)) {
    PaStreamParameters in{};
    if (!pick_parameters(capture, true, capture_rate, &in)) continue;
    for (double playback_rate : candidate_rates(*playback_info)) {
      PaStreamParameters outp{};
      if (!pick_parameters(playback, false, playback_rate, &outp)) continue;
      auto device = std::make_unique<PortAudioDevice>(clock, static_cast<unsigned>(capture_rate),
                                                      static_cast<unsigned>(playback_rate), ec_enabled);
      if (!device->resamplers_valid()) continue;
      last_error = device->open(in, capture_rate, outp, playback_rate);
      if (last_error != paNoError) continue;
      base::log::write(4, kSender, "Sound device opened: capture \"%s\" at %u Hz, playback \"%s\" at %u Hz",
                       capture_info->name, static_cast<unsigned>(capture_rate), playback_info->name,
                       static_cast<unsigned>(playback_rate));
      *out = std::move(device);
      return base::kSuccess;
    }
  }
  base::log::write(3, kSender, "Sound device cannot be opened: %s", Pa_GetErrorText(last_error));
  return status_from_pa(last_error);
}

}  // namespace tvx::media
