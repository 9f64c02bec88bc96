#include "stack/media/null_clock.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "stack/media/port.h"

namespace tvx::media {

namespace {
constexpr auto kTick = std::chrono::milliseconds(20);
// After a stall longer than this the clock restarts from now instead of catching up with
// a burst of ticks.
constexpr auto kMaxLag = std::chrono::milliseconds(200);
}  // namespace

NullClockDevice::NullClockDevice(FrameClock clock, NullDeviceIo io) : clock_(std::move(clock)), io_(std::move(io)) {
  start_clock();
}

NullClockDevice::~NullClockDevice() { thread_.stop(); }

void NullClockDevice::stop_clock() { thread_.stop(); }

void NullClockDevice::start_clock() {
  if (thread_.running()) return;
  thread_.start("null-sound", [this](std::stop_token stop) { run(stop); });
}

void NullClockDevice::run(std::stop_token stop) {
  std::array<int16_t, kBridgeFrameSamples> captured{};
  std::array<int16_t, kBridgeFrameSamples> playback{};
  std::mutex wait_mutex;
  std::condition_variable_any wake;
  auto next = std::chrono::steady_clock::now();
  while (!stop.stop_requested()) {
    next += kTick;
    {
      std::unique_lock lock(wait_mutex);
      // Returns early only when a stop is requested.
      wake.wait_until(lock, stop, next, [] { return false; });
    }
    if (stop.stop_requested()) break;
    const auto now = std::chrono::steady_clock::now();
    if (now - next > kMaxLag) next = now;

    if (io_.capture) {
      io_.capture(captured);
    } else {
      captured.fill(0);
    }
    clock_(captured, playback);
    if (io_.playback) io_.playback(playback);
  }
}

std::unique_ptr<SoundDevice> open_null_device(FrameClock clock, NullDeviceIo io) {
  return std::make_unique<NullClockDevice>(std::move(clock), std::move(io));
}

}  // namespace tvx::media
