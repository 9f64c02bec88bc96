#pragma once
// The null sound device: a paced clock that clocks the bridge every 20 ms of real time
// with whatever NullDeviceIo captures (silence by default).
#include <array>
#include <cstdint>

#include "stack/media/paced_clock.h"
#include "stack/media/port.h"
#include "stack/media/sound_device.h"

namespace tvx::media {

class NullClockDevice final : public SoundDevice {
 public:
  NullClockDevice(FrameClock clock, NullDeviceIo io);
  ~NullClockDevice() override;
  bool is_null() const override { return true; }
  void stop_clock() override;
  void start_clock() override;

 private:
  void tick();

  FrameClock clock_;
  NullDeviceIo io_;
  std::array<int16_t, kBridgeFrameSamples> captured_{};
  std::array<int16_t, kBridgeFrameSamples> playback_{};
  PacedClock pacer_;  // last: stopped before the rest goes
};

}  // namespace tvx::media
