#include "stack/media/null_clock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <ctime>

#include "stack/media/port.h"

namespace tvx::media {

namespace {
constexpr auto kTick = std::chrono::milliseconds(20);
// After a stall longer than this the clock restarts from now instead of catching up with
// a burst of ticks.
constexpr auto kMaxLag = std::chrono::milliseconds(200);

// Sleeps until the steady clock reaches until, or until *stopping is no longer 0. One futex
// call a tick, where a condition variable's wait makes two (it takes its mutex back on
// waking and wakes it on release); a tick's system calls are most of its cost.
void sleep_until(std::chrono::steady_clock::time_point until, uint32_t* stopping) {
  const auto since_epoch = until.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
  timespec deadline{};
  deadline.tv_sec = static_cast<time_t>(seconds.count());
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds);
  deadline.tv_nsec = static_cast<long>(nanoseconds.count());
  // The steady clock is CLOCK_MONOTONIC, the clock of an absolute FUTEX_WAIT_BITSET. An
  // interrupted or spurious return sleeps again.
  while (std::atomic_ref(*stopping).load() == 0 && std::chrono::steady_clock::now() < until) {
    ::syscall(SYS_futex, stopping, FUTEX_WAIT_BITSET_PRIVATE, 0u, &deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
  }
}

void wake_sleeper(uint32_t* stopping) {
  std::atomic_ref(*stopping).store(1);
  ::syscall(SYS_futex, stopping, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}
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
  alignas(std::atomic_ref<uint32_t>::required_alignment) uint32_t stopping = 0;
  const std::stop_callback on_stop(stop, [&stopping] { wake_sleeper(&stopping); });
  auto next = std::chrono::steady_clock::now();
  while (!stop.stop_requested()) {
    next += kTick;
    sleep_until(next, &stopping);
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
