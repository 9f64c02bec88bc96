#pragma once
// A thread that calls its tick function every 20 ms of monotonic time, so that the bridge
// keeps real time whatever a sound device's callbacks do. It sleeps between ticks (one
// futex wait a tick, no busy waiting); a tick that comes late is made up at once, and
// after a stall longer than 200 ms the schedule starts afresh from now rather than
// catching up with a burst.
#include <functional>
#include <string>

#include "stack/base/worker_thread.h"

namespace tvx::media {

class PacedClock {
 public:
  PacedClock(std::string thread_name, std::function<void()> on_tick);
  ~PacedClock();
  PacedClock(const PacedClock&) = delete;
  PacedClock& operator=(const PacedClock&) = delete;

  // Both are harmless when the clock already is in that state; no tick runs after stop()
  // returns.
  void start();
  void stop();
  bool running() const { return thread_.running(); }

 private:
  void run(std::stop_token stop);

  const std::string thread_name_;
  std::function<void()> on_tick_;
  base::WorkerThread thread_;
};

}  // namespace tvx::media
