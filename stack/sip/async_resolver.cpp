#include "stack/sip/async_resolver.h"

#include <thread>

namespace tvx::sip {

AsyncResolver::AsyncResolver(std::function<void()> wake) : mailbox_(std::make_shared<Mailbox>()) {
  mailbox_->wake = std::move(wake);
}

AsyncResolver::~AsyncResolver() {
  std::lock_guard lock(mailbox_->mutex);
  mailbox_->open = false;
  mailbox_->wake = nullptr;
  mailbox_->finished.clear();
}

void AsyncResolver::lookup(const std::string& host, uint16_t port, Done done) {
  const uint64_t id = next_id_++;
  waiting_.emplace(id, std::move(done));
  // Detached: getaddrinfo cannot be interrupted, and shutting down must not wait for a
  // resolver that never answers. The thread holds only the mailbox.
  std::thread([mailbox = mailbox_, id, host, port] {
    Result result;
    result.id = id;
    result.status = resolve(host, port, &result.address);
    std::lock_guard lock(mailbox->mutex);
    if (!mailbox->open) return;
    mailbox->finished.push_back(result);
    if (mailbox->wake) mailbox->wake();
  }).detach();
}

void AsyncResolver::deliver() {
  std::vector<Result> finished;
  {
    std::lock_guard lock(mailbox_->mutex);
    finished.swap(mailbox_->finished);
  }
  for (const Result& result : finished) {
    auto it = waiting_.find(result.id);
    if (it == waiting_.end()) continue;
    Done done = std::move(it->second);
    waiting_.erase(it);
    if (done) done(result.status, result.address);
  }
}

}  // namespace tvx::sip
