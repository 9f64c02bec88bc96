#pragma once
// Host name lookups away from the stack's lock. Each lookup runs getaddrinfo on a thread
// of its own, so a resolver that never answers holds up only the message waiting for that
// name; the result is handed back on the thread that polls the endpoint.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "stack/base/status.h"
#include "stack/sip/address.h"

namespace tvx::sip {

class AsyncResolver {
 public:
  using Done = std::function<void(status_t status, const SocketAddress& address)>;

  // wake makes the polling thread call deliver() soon; it may be called from any thread.
  explicit AsyncResolver(std::function<void()> wake);
  // Lookups still running are abandoned: their threads end on their own and their
  // results are dropped.
  ~AsyncResolver();
  AsyncResolver(const AsyncResolver&) = delete;
  AsyncResolver& operator=(const AsyncResolver&) = delete;

  // Starts resolving host; done runs from a later deliver(), never from inside this call.
  void lookup(const std::string& host, uint16_t port, Done done);
  // Runs done for every lookup that has finished.
  void deliver();
  // Lookups whose done has not run yet.
  size_t pending() const { return waiting_.size(); }

 private:
  struct Result {
    uint64_t id = 0;
    status_t status = 0;
    SocketAddress address;
  };
  // Shared with the lookup threads, which may outlive the resolver.
  struct Mailbox {
    std::mutex mutex;
    bool open = true;
    std::function<void()> wake;
    std::vector<Result> finished;
  };

  std::shared_ptr<Mailbox> mailbox_;
  std::unordered_map<uint64_t, Done> waiting_;
  uint64_t next_id_ = 1;
};

}  // namespace tvx::sip
