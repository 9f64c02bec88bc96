#pragma once
// Sound devices: PortAudio's devices as the user picks them, and the null device that
// clocks the bridge in real time when no real device can be opened.
//
// A device runs the bridge's clock: every 20 ms of real time it hands one captured 8000-Hz
// frame in and takes one frame to play out, whatever its own rate and callbacks do.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "stack/base/status.h"

namespace tvx::media {

using base::status_t;

constexpr size_t kMaxSoundDeviceNameLength = 63;

struct SoundDeviceInfo {
  std::string name;  // at most kMaxSoundDeviceNameLength characters
  unsigned input_count = 0;
  unsigned output_count = 0;
  unsigned default_sample_rate = 0;
};

// PortAudio's devices in PortAudio's order; an empty list when there are none.
std::vector<SoundDeviceInfo> enumerate_sound_devices();

// One 20-ms step of the bridge: captured holds 160 samples from the microphone (silence on
// the null device), playback receives 160 samples for the speaker.
using FrameClock = std::function<void(std::span<const int16_t> captured, std::span<int16_t> playback)>;

// What the null device hears and what becomes of what it plays. Silence and nothing by
// default; a test or benchmark attaches a source and a sink to use it as a virtual sound
// card. Both run on the null device's clock thread.
struct NullDeviceIo {
  std::function<void(std::span<int16_t> frame)> capture;
  std::function<void(std::span<const int16_t> frame)> playback;
};

class SoundDevice {
 public:
  virtual ~SoundDevice() = default;  // stops the clock; no callback runs after it returns
  // True while no real device plays and records: the null device, or a real device that
  // went away (its streams failed, stopped calling back, or could not be started again),
  // with which the bridge goes on as with the null device.
  virtual bool is_null() const = 0;
  // A device clocks from the moment it is opened. stop_clock() pauses it (no callback
  // runs after it returns, and the device costs no wake-ups); start_clock() resumes it,
  // with no audio left over from before the pause, and tries a lost device again. Both
  // are harmless when the clock already is in that state.
  virtual void stop_clock() = 0;
  virtual void start_clock() = 0;
};

// Opens PortAudio capture and playback devices (indexes in enumeration order, -1 the
// default) and starts clocking. kMediaErrSoundDeviceNotFound for an index that names no
// device; another error when the device cannot be opened.
status_t open_portaudio_device(int capture_dev, int playback_dev, bool ec_enabled, FrameClock clock,
                               std::unique_ptr<SoundDevice>* out);

// The null device: its own thread clocks a frame every 20 ms of real time.
std::unique_ptr<SoundDevice> open_null_device(FrameClock clock, NullDeviceIo io);

}  // namespace tvx::media
