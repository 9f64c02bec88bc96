/*
 * Runs host lookups on detached threads that share a Mailbox with the resolver, while the
 * callbacks and ids stay on the owner's thread. lookup either starts a thread or queues the job
 * once kMaxConcurrentLookups are running; a thread that finishes takes the next queued job, so the
 * thread count never passes the limit. Each result is posted to the mailbox together with a wake
 * call, and deliver() later runs the callbacks. Closing the mailbox makes the threads drop their
 * results and stop.
 */
#include "stack/sip/async_resolver.h"

#include <algorithm>
#include <thread>

namespace tvx::sip {

AsyncResolver::AsyncResolver(std::function<void()> wake) : mailbox_(std::make_shared<Mailbox>()) {
  mailbox_->wake = std::move(wake);
}

AsyncResolver::~AsyncResolver() {
  std::lock_guard lock(mailbox_->mutex);
  // Under the lock, so no thread can post or call wake once this returns.
  mailbox_->open = false;
  mailbox_->wake = nullptr;
  mailbox_->queued.clear();
  mailbox_->finished.clear();
}

AsyncResolver::Id AsyncResolver::lookup(const std::string& host, uint16_t port, Done done) {
  const Id id = next_id_++;
  waiting_.emplace(id, std::move(done));
  Job job{id, host, port};
  {
    std::lock_guard lock(mailbox_->mutex);
    if (mailbox_->running >= kMaxConcurrentLookups) {
      mailbox_->queued.push_back(std::move(job));
      return id;
    }
    // The slot is counted under the lock before the thread exists, so two concurrent calls cannot
    // both pass the limit.
    ++mailbox_->running;
  }
  // Detached: getaddrinfo cannot be interrupted, and shutting down must not wait for a
  // resolver that never answers. The thread holds only the mailbox.
  std::thread(run_lookups, mailbox_, std::move(job)).detach();
  return id;
}

void AsyncResolver::run_lookups(const std::shared_ptr<Mailbox>& mailbox, Job job) {
  while (true) {
    Result result;
    result.id = job.id;
    // Resolves without the lock held, so other lookups and deliver() are not blocked by a slow
    // resolver.
    result.status = resolve(job.host, job.port, &result.address);
    std::lock_guard lock(mailbox->mutex);
    if (mailbox->open) {
      mailbox->finished.push_back(result);
      // wake is called with the mailbox mutex held, so it must not call back into the resolver on
      // this thread.
      if (mailbox->wake) mailbox->wake();
    }
    if (!mailbox->open || mailbox->queued.empty()) {
      --mailbox->running;
      return;
    }
    // The thread reuses itself for the next queued job instead of a new thread being started.
    job = std::move(mailbox->queued.front());
    mailbox->queued.pop_front();
  }
}

void AsyncResolver::cancel(Id id) {
  // Removing the callback makes deliver() drop the result of a lookup that is already running;
  // such a lookup cannot be stopped.
  waiting_.erase(id);
  std::lock_guard lock(mailbox_->mutex);
  auto& queued = mailbox_->queued;
  queued.erase(std::remove_if(queued.begin(), queued.end(), [id](const Job& job) { return job.id == id; }),
               queued.end());
}

void AsyncResolver::deliver() {
  std::vector<Result> finished;
  {
    std::lock_guard lock(mailbox_->mutex);
    // Swapped out under the lock, then the callbacks run without it, so a callback may call lookup
    // or cancel.
    finished.swap(mailbox_->finished);
  }
  for (const Result& result : finished) {
    auto it = waiting_.find(result.id);
    if (it == waiting_.end()) continue;
    Done done = std::move(it->second);
    // Erased before done runs, so each callback runs at most once, even if it starts new lookups.
    waiting_.erase(it);
    if (done) done(result.status, result.address);
  }
}

}  // namespace tvx::sip
