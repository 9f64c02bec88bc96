// The PortAudio sound device: a capture and a playback stream, each at a rate its device
// accepts, resampled to and from the bridge's 8000 Hz, with the echo canceller on the
// microphone.
#include <portaudio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "stack/base/log.h"
#include "stack/media/audio_library_log.h"
#include "stack/media/echo_canceller.h"
#include "stack/media/elastic_fifo.h"
#include "stack/media/paced_clock.h"
#include "stack/media/port.h"
#include "stack/media/resampler.h"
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
constexpr unsigned kFrameMs = 20;
constexpr unsigned kFramesPerSecond = 1000 / kFrameMs;
// The piece of a callback's audio converted at a time, in 20-ms frames at the device's rate.
constexpr unsigned kCallbackFrames = 10;
// Audio queued between the streams and the bridge in either direction. Sound servers hand
// over capture and ask for playback in bursts that grow under load, so there is room for
// a second of it; delay that no burst needed for kTrimSeconds is dropped down to a margin
// that absorbs the clocks' jitter.
constexpr unsigned kQueueSeconds = 1;
constexpr unsigned kTrimSeconds = 2;
constexpr unsigned kQueueMarginMs = 5;
// A stream that has not called back for this many ticks counts as gone. Until both have
// called back, longer silences are normal: a sound server may take seconds to set up its
// streams, with playback calling back a few times first and then waiting for capture.
constexpr unsigned kSilentTicks = 50;
constexpr unsigned kFirstCallbackTicks = 250;
// While playback has not called back for this many ticks, what the bridge plays is
// dropped rather than queued, so that the speaker does not lag by the stall afterwards.
constexpr unsigned kPlaybackStallTicks = 5;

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

class PortAudioDevice;

// Where a stream's callbacks go: the device, until the stream is given up.
struct StreamTarget {
  std::mutex mutex;  // held by each callback
  PortAudioDevice* device = nullptr;
  size_t channels = 1;
  std::atomic<bool> finished{false};  // PortAudio ended the stream
};

// One half-duplex PortAudio stream; closing it waits for its callback to finish.
class PaStreamHandle {
 public:
  PaStreamHandle() = default;
  ~PaStreamHandle() { close(); }
  PaStreamHandle(const PaStreamHandle&) = delete;
  PaStreamHandle& operator=(const PaStreamHandle&) = delete;

  PaError open(const PaStreamParameters* in, const PaStreamParameters* out, double rate, PaStreamCallback* callback,
               PortAudioDevice* device) {
    ThirdPartyLeakPause pause;
    target_ = std::make_shared<StreamTarget>();
    target_->device = device;
    target_->channels = static_cast<size_t>((in ? in : out)->channelCount);
    PaError error = Pa_OpenStream(&stream_, in, out, rate, static_cast<unsigned long>(rate) / kFramesPerSecond,
                                  paClipOff, callback, target_.get());
    if (error != paNoError) {
      stream_ = nullptr;
      return error;
    }
    return Pa_SetStreamFinishedCallback(stream_, &PaStreamHandle::on_finished);
  }
  PaError start() { return Pa_StartStream(stream_); }
  bool finished() const { return target_ && target_->finished; }
  void close() {
    if (!stream_) return;
    Pa_StopStream(stream_);
    Pa_CloseStream(stream_);
    stream_ = nullptr;
    target_.reset();
  }
  // Leaves the stream open for good, with its callbacks cut off from the device (a stream
  // that calls back again ends itself). For a stream whose thread PortAudio's ALSA back end
  // left spinning when its sound server died: nothing can end that thread, and stopping
  // or closing the stream would wait for it for ever.
  void give_up() {
    if (!stream_) return;
    {
      std::lock_guard lock(target_->mutex);
      target_->device = nullptr;
    }
    given_up_targets().push_back(std::move(target_));
    // Terminating PortAudio would close the stream too: it stays initialised.
    Pa_Initialize();
    stream_ = nullptr;
  }

 private:
  static void on_finished(void* user) { static_cast<StreamTarget*>(user)->finished = true; }

  // The targets of given-up streams live as long as the process: their callbacks may come.
  static std::vector<std::shared_ptr<StreamTarget>>& given_up_targets() {
    static std::vector<std::shared_ptr<StreamTarget>> targets;
    return targets;
  }

  PaStream* stream_ = nullptr;
  std::shared_ptr<StreamTarget> target_;
};

// Capture and playback run as two half-duplex streams (a duplex stream over some ALSA
// plugins stalls). Neither clocks the bridge: sound servers ask for playback in bursts
// that grow under load, and ask for more than they play after an underrun, so the bridge
// runs on its own paced clock and the streams exchange audio with it through elastic
// queues. The clock also watches the streams: when one reports an error or stops calling
// back, the device counts as lost (logged) and the bridge goes on with silence in and
// nothing out, as on the null device, until the next start of the clock opens the streams
// afresh.
class PortAudioDevice final : public SoundDevice {
 public:
  PortAudioDevice(FrameClock clock, unsigned capture_rate, unsigned playback_rate, bool ec_enabled)
      : clock_(std::move(clock)),
        to_bridge_(capture_rate, kBridgeClockRate),
        from_bridge_(kBridgeClockRate, playback_rate),
        from_microphone_(kBridgeClockRate * kQueueSeconds, kBridgeClockRate * kTrimSeconds,
                         kBridgeClockRate / 1000 * kQueueMarginMs),
        to_speaker_(playback_rate * kQueueSeconds, playback_rate * kTrimSeconds, playback_rate / 1000 * kQueueMarginMs),
        capture_mono_(capture_rate / kFramesPerSecond * kCallbackFrames),
        capture_scratch_(to_bridge_.max_output(capture_mono_.size())),
        playback_mono_(playback_rate / kFramesPerSecond * kCallbackFrames),
        playback_scratch_(from_bridge_.max_output(kBridgeFrameSamples)),
        pacer_("sound-clock", [this] { tick(); }) {
    if (ec_enabled) echo_.emplace(kBridgeFrameSamples, kBridgeClockRate, kEchoTailMs);
  }

  ~PortAudioDevice() override {
    pacer_.stop();
    close_streams();
  }

  bool is_null() const override { return lost_; }

  // A paused device holds no stream: the sound server may go away or be replaced
  // meanwhile, and PortAudio waits for ever to start a stream whose server has gone.
  void stop_clock() override {
    pacer_.stop();
    close_streams();
  }

  void start_clock() override {
    if (pacer_.running()) return;
    from_microphone_.clear();  // stale since the pause
    to_speaker_.clear();
    if (const PaError error = open_streams(); error != paNoError) {
      lost_ = true;
      base::log::write(2, kSender, "Sound device cannot be opened again: %s; the bridge goes on with the null clock",
                       Pa_GetErrorText(error));
    }
    pacer_.start();
  }

  bool resamplers_valid() const { return to_bridge_.valid() && from_bridge_.valid(); }

  PaError open(const PaStreamParameters& in, double capture_rate, const PaStreamParameters& out,
               double playback_rate) {
    capture_params_ = in;
    capture_rate_ = capture_rate;
    playback_params_ = out;
    playback_rate_ = playback_rate;
    capture_channels_ = static_cast<size_t>(in.channelCount);
    playback_channels_ = static_cast<size_t>(out.channelCount);
    const PaError error = open_streams();
    if (error == paNoError) pacer_.start();
    return error;
  }

 private:
  // Opens and starts both streams; on failure neither stays open. No tick runs.
  PaError open_streams() {
    start_watching();
    PaError error = capture_stream_.open(&capture_params_, nullptr, capture_rate_, &PortAudioDevice::on_capture, this);
    if (error == paNoError) {
      error = playback_stream_.open(nullptr, &playback_params_, playback_rate_, &PortAudioDevice::on_playback, this);
    }
    if (error == paNoError) error = capture_stream_.start();
    if (error == paNoError) error = playback_stream_.start();
    if (error != paNoError) close_streams();
    return error;
  }

  void close_streams() {
    for (PaStreamHandle* stream : {&playback_stream_, &capture_stream_}) {
      // A lost stream that PortAudio has not ended may never end.
      if (lost_ && !stream->finished()) {
        stream->give_up();
      } else {
        stream->close();
      }
    }
  }

  static int on_capture(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags, void* user) {
    auto* target = static_cast<StreamTarget*>(user);
    std::lock_guard lock(target->mutex);
    if (!target->device) return paAbort;
    target->device->capture(static_cast<const int16_t*>(input), frames);
    return paContinue;
  }

  static int on_playback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                         PaStreamCallbackFlags, void* user) {
    auto* target = static_cast<StreamTarget*>(user);
    std::lock_guard lock(target->mutex);
    if (!target->device) {
      std::memset(output, 0, frames * target->channels * sizeof(int16_t));
      return paAbort;
    }
    target->device->play(static_cast<int16_t*>(output), frames);
    return paContinue;
  }

  // A callback moves any number of frames, a piece at a time.
  void capture(const int16_t* input, unsigned long frames) {
    capture_.calls.fetch_add(1, std::memory_order_relaxed);
    if (!input) return;
    for (size_t done = 0; done < frames;) {
      const size_t count = std::min<size_t>(frames - done, capture_mono_.size());
      // The first channel is the microphone; others are ignored.
      for (size_t i = 0; i < count; ++i) capture_mono_[i] = input[(done + i) * capture_channels_];
      const size_t converted = to_bridge_.process(std::span(capture_mono_).first(count), capture_scratch_);
      from_microphone_.write(std::span(capture_scratch_).first(converted));
      done += count;
    }
  }

  void play(int16_t* output, unsigned long frames) {
    playback_.calls.fetch_add(1, std::memory_order_relaxed);
    for (size_t done = 0; done < frames;) {
      const size_t count = std::min<size_t>(frames - done, playback_mono_.size());
      to_speaker_.read(std::span(playback_mono_).first(count));
      for (size_t i = 0; i < count; ++i) {
        for (size_t c = 0; c < playback_channels_; ++c) output[(done + i) * playback_channels_ + c] = playback_mono_[i];
      }
      done += count;
    }
  }

  // One tick of the bridge on the paced clock.
  void tick() {
    watch_streams();
    from_microphone_.read(frame_in_);  // silence where the microphone lags
    if (echo_ && !lost_) echo_->cancel(frame_in_, frame_out_);
    clock_(frame_in_, frame_out_);
    if (playback_.silent_ticks >= kPlaybackStallTicks) return;
    const size_t played = from_bridge_.process(frame_out_, playback_scratch_);
    to_speaker_.write(std::span(playback_scratch_).first(played));
  }

  // Called before the streams start, with no tick running.
  void start_watching() {
    lost_ = false;
    for (StreamHealth* stream : {&capture_, &playback_}) {
      stream->seen_calls = stream->calls.load(std::memory_order_relaxed);
      stream->silent_ticks = 0;
      stream->started = false;
    }
  }

  void watch_streams() {
    for (StreamHealth* stream : {&capture_, &playback_}) {
      const unsigned calls = stream->calls.load(std::memory_order_relaxed);
      const bool called = calls != stream->seen_calls;
      stream->seen_calls = calls;
      stream->silent_ticks = called ? 0 : stream->silent_ticks + 1;
      stream->started = stream->started || called;
    }
    const unsigned limit = capture_.started && playback_.started ? kSilentTicks : kFirstCallbackTicks;
    const unsigned silent_ticks = std::max(capture_.silent_ticks, playback_.silent_ticks);
    const bool silent_too_long = silent_ticks >= limit;
    // While the clock runs the device never ends its streams itself: an end is an error.
    const bool stream_failed = capture_stream_.finished() || playback_stream_.finished();
    if (lost_ || (!stream_failed && !silent_too_long)) return;
    lost_ = true;
    if (stream_failed) {
      base::log::write(2, kSender, "Sound device lost: it reported an error; the bridge goes on with the null clock");
    } else {
      base::log::write(2, kSender, "Sound device lost: no callback for %u ms; the bridge goes on with the null clock",
                       silent_ticks * kFrameMs);
    }
  }

  // How one stream keeps calling back: counted by its callback, watched by the pacer.
  struct StreamHealth {
    std::atomic<unsigned> calls{0};
    unsigned seen_calls = 0;  // the pacer's own, like the rest
    unsigned silent_ticks = 0;
    bool started = false;  // called back since the streams were opened
  };

  PortAudioSession session_;  // outlives the streams
  FrameClock clock_;
  PaStreamParameters capture_params_{};
  PaStreamParameters playback_params_{};
  double capture_rate_ = 0;
  double playback_rate_ = 0;
  size_t capture_channels_ = 1;
  size_t playback_channels_ = 1;
  Resampler to_bridge_;    // the capture callback's own
  Resampler from_bridge_;  // the pacer's own
  std::optional<EchoCanceller> echo_;

  ElasticFifo from_microphone_;  // at the bridge's rate, for the pacer
  ElasticFifo to_speaker_;       // at the device's rate, for the playback callback
  std::vector<int16_t> capture_mono_;
  std::vector<int16_t> capture_scratch_;
  std::vector<int16_t> playback_mono_;
  std::vector<int16_t> playback_scratch_;
  std::array<int16_t, kBridgeFrameSamples> frame_in_{};
  std::array<int16_t, kBridgeFrameSamples> frame_out_{};  // also the echo reference

  StreamHealth capture_;
  StreamHealth playback_;
  std::atomic<bool> lost_{false};

  // Declared last, destroyed first: no callback or tick runs on a half-destroyed device.
  PaStreamHandle capture_stream_;
  PaStreamHandle playback_stream_;
  PacedClock pacer_;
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
