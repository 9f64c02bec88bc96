/*
 * Keeps timers in a map ordered by (due time, id), so the earliest is first and equal times run in
 * scheduling order; a second map from id to due time lets cancel rebuild the key.
 */
#include "stack/sip/timer_queue.h"

#include <algorithm>

namespace tvx::sip {

TimerQueue::Id TimerQueue::schedule(std::chrono::milliseconds delay, std::function<void()> fn) {
  const Id id = next_id_++;
  const Clock::time_point when = Clock::now() + delay;
  // Only a timer that becomes the new head calls the wakeup hook, since only it can shorten a
  // poller's sleep.
  const bool earliest = timers_.empty() || when < timers_.begin()->first.first;
  timers_.emplace(Key{when, id}, std::move(fn));
  due_.emplace(id, when);
  if (earliest && wakeup_) wakeup_();
  return id;
}

void TimerQueue::cancel(Id id) {
  auto it = due_.find(id);
  if (it == due_.end()) return;
  timers_.erase(Key{it->second, id});
  due_.erase(it);
}

int TimerQueue::ms_until_next(int cap) const {
  if (timers_.empty()) return cap;
  // Rounding up makes a timer 0.3 ms away wait 1 ms rather than 0.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(timers_.begin()->first.first - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(wait, 0, cap));
}

void TimerQueue::run_due() {
  const Clock::time_point now = Clock::now();
  while (!timers_.empty() && timers_.begin()->first.first <= now) {
    auto node = timers_.extract(timers_.begin());
    due_.erase(node.key().second);
    node.mapped()();
  }
}

}  // namespace tvx::sip
