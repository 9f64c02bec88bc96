#pragma once
// Host name lookups away from the stack's lock. Lookups run getaddrinfo on threads of their
// own, so a resolver that never answers holds up only the messages waiting for its names;
// results are handed back on the thread that polls the endpoint. At most
// kMaxConcurrentLookups threads run at once (a peer must not be able to make threads
// without end); further lookups wait their turn, and a cancelled one that has not started
// never runs.
#include <cstdint>
#include <deque>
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
  using Id = uint64_t;
  static constexpr size_t kMaxConcurrentLookups = 8;

  // wake makes the polling thread call deliver() soon; it may be called from any thread.
  explicit AsyncResolver(std::function<void()> wake);
  // Lookups still running are abandoned: their threads end on their own and their
  // results are dropped.
  ~AsyncResolver();
  AsyncResolver(const AsyncResolver&) = delete;
  AsyncResolver& operator=(const AsyncResolver&) = delete;

  // Starts resolving host; done runs from a later deliver(), never from inside this call.
  Id lookup(const std::string& host, uint16_t port, Done done);
  // done will not run; a lookup still waiting for a thread is dropped.
  void cancel(Id id);
  // Runs done for every lookup that has finished.
  void deliver();
  // Lookups whose done has not run yet.
  size_t pending() const { return waiting_.size(); }

 private:
  struct Job {
    Id id = 0;
    std::string host;
    uint16_t port = 0;
  };
  struct Result {
    Id id = 0;
    status_t status = 0;
    SocketAddress address;
  };
  // Shared with the lookup threads, which may outlive the resolver.
  struct Mailbox {
    std::mutex mutex;
    bool open = true;
    std::function<void()> wake;
    std::deque<Job> queued;
    size_t running = 0;
    std::vector<Result> finished;
  };

  static void run_lookups(const std::shared_ptr<Mailbox>& mailbox, Job job);

  std::shared_ptr<Mailbox> mailbox_;
  std::unordered_map<Id, Done> waiting_;
  Id next_id_ = 1;
};

}  // namespace tvx::sip
