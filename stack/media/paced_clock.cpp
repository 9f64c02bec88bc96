#include "stack/media/paced_clock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <ctime>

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

PacedClock::PacedClock(std::string thread_name, std::function<void()> on_tick)
    : thread_name_(std::move(thread_name)), on_tick_(std::move(on_tick)) {}

PacedClock::~PacedClock() { stop(); }

void PacedClock::start() {
  if (thread_.running()) return;
  thread_.start(thread_name_, [this](std::stop_token stop) { run(stop); });
}

void PacedClock::stop() { thread_.stop(); }

void PacedClock::run(std::stop_token stop) {
  alignas(std::atomic_ref<uint32_t>::required_alignment) uint32_t stopping = 0;
  const std::stop_callback on_stop(stop, [&stopping] { wake_sleeper(&stopping); });
  auto next = std::chrono::steady_clock::now();
  while (!stop.stop_requested()) {
    next += kTick;
    sleep_until(next, &stopping);
    if (stop.stop_requested()) break;
    const auto now = std::chrono::steady_clock::now();
    if (now - next > kMaxLag) next = now;
    on_tick_();
  }
}

}  // namespace tvx::media
