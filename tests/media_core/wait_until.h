#pragma once
// Waiting, with the thread asleep, for something the bridge's or the stack's own threads do.
#include <chrono>
#include <functional>
#include <thread>

namespace tvx::media::test {

// Asks done() every `step` until it holds or `timeout` has passed; false when time ran out.
inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                       std::chrono::milliseconds step = std::chrono::milliseconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

}  // namespace tvx::media::test
