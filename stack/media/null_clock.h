#pragma once
// The null sound device: a thread that clocks the bridge every 20 ms of real time with
// whatever NullDeviceIo captures (silence by default).
#include <cstdint>
#include <vector>

#include "stack/base/worker_thread.h"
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
  void run(std::stop_token stop);

  FrameClock clock_;
  NullDeviceIo io_;
  base::WorkerThread thread_;
};

}  // namespace tvx::media
