#pragma once
// Timers of the SIP layer, run by whichever thread polls the endpoint. Not locked: used
// under the stack's API lock.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>

namespace tvx::sip {

class TimerQueue {
 public:
  using Clock = std::chrono::steady_clock;
  using Id = uint64_t;

  // Called when a new timer becomes the earliest, so a sleeping poller can wake up.
  void set_wakeup(std::function<void()> wakeup) { wakeup_ = std::move(wakeup); }

  Id schedule(std::chrono::milliseconds delay, std::function<void()> fn);
  void cancel(Id id);  // harmless for ids that already ran or were cancelled
  bool pending(Id id) const { return due_.count(id) != 0; }

  // Milliseconds until the earliest timer, at most cap.
  int ms_until_next(int cap) const;
  // Runs every timer that is due. Each is removed before it runs, so it may schedule and
  // cancel freely.
  void run_due();
  size_t size() const { return due_.size(); }
  // Lets go of the room a burst of timers left behind.
  void shrink_to_fit() { due_.rehash(0); }

 private:
  using Key = std::pair<Clock::time_point, Id>;
  std::map<Key, std::function<void()>> timers_;
  std::unordered_map<Id, Clock::time_point> due_;
  Id next_id_ = 1;
  std::function<void()> wakeup_;
};

}  // namespace tvx::sip
