// A resolver that never answers holds up only the message that needs its name: not the
// API, not the worker, not other calls. The test runs itself again inside a user, network
// and mount namespace of its own, where /etc/resolv.conf names a stub on 127.0.0.1:53 that
// reads every query and answers none; the machine's real resolver is never asked.
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>
#include <thread>

#include "stack/sip/async_resolver.h"
#include "tests/robustness/stack_probe.h"

namespace tvx::robustness {
namespace {


constexpr const char* kInsideVariable = "TVX_SILENT_RESOLVER_CONF";
constexpr const char* kSilentName = "silent.tarnvox.test";
// How long one lookup waits for the stub: the test sees the ACK go out after this.
constexpr int kResolverTimeoutSeconds = 6;

// A DNS server that takes every query and answers none.
class SilentDnsStub {
 public:
  SilentDnsStub() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bound_ = fd_ >= 0 && bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (bound_) thread_ = std::jthread([this](std::stop_token token) { read_queries(token); });
  }
  ~SilentDnsStub() {
    thread_ = {};
    if (fd_ >= 0) close(fd_);
  }
  bool bound() const { return bound_; }
  int queries() const { return queries_.load(); }

 private:
  void read_queries(const std::stop_token& token) {
    char buffer[512];
    while (!token.stop_requested()) {
      pollfd pfd{fd_, POLLIN, 0};
      if (poll(&pfd, 1, 50) > 0 && recv(fd_, buffer, sizeof buffer, 0) > 0) ++queries_;
    }
  }

  int fd_ = -1;
  bool bound_ = false;
  std::atomic<int> queries_{0};
  std::jthread thread_;
};

// Inside the new namespaces: loopback up, the private resolv.conf in place.
::testing::AssertionResult prepare_namespace(const char* conf) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  const bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
                  (request.ifr_flags |= IFF_UP, ioctl(fd, SIOCSIFFLAGS, &request) == 0);
  if (fd >= 0) close(fd);
  if (!up) return ::testing::AssertionFailure() << "cannot bring lo up: " << std::strerror(errno);
  if (mount(conf, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
    return ::testing::AssertionFailure() << "cannot bind " << conf << " on /etc/resolv.conf: " << std::strerror(errno);
  }
  return ::testing::AssertionSuccess();
}

// Runs this test again inside fresh namespaces; false with a reason when they cannot be made.
bool run_inside_namespace(const std::string& test_name, std::string* skip_reason) {
  if (!std::filesystem::exists("/etc/resolv.conf")) {
    *skip_reason = "/etc/resolv.conf does not exist, so there is nothing to bind the silent resolver's over";
    return false;
  }
  if (std::system("unshare -rnm true >/dev/null 2>&1") != 0) {
    *skip_reason = "unshare -rnm (user, network and mount namespaces) is not permitted here";
    return false;
  }
  const auto dir = std::filesystem::temp_directory_path() / ("tvx-silent-resolver-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto conf = dir / "resolv.conf";
  std::ofstream(conf) << "nameserver 127.0.0.1\noptions timeout:" << kResolverTimeoutSeconds << " attempts:1\n";
  const std::string command = std::string(kInsideVariable) + "=" + conf.string() + " unshare -rnm " +
                              std::filesystem::read_symlink("/proc/self/exe").string() +
                              " --gtest_filter=" + test_name;
  const int status = std::system(command.c_str());
  std::filesystem::remove_all(dir);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run inside the namespace failed: " << command;
  return true;
}

std::string current_test_name() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "." + info->name();
}

// Outside the namespaces each test runs itself again inside them (or is skipped when they
// cannot be made); inside, it finds the namespace prepared and the silent stub listening.
class SilentResolver : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* conf = std::getenv(kInsideVariable);
    if (conf == nullptr) {
      std::string skip_reason;
      if (!run_inside_namespace(current_test_name(), &skip_reason)) GTEST_SKIP() << skip_reason;
      return;
    }
    ASSERT_TRUE(prepare_namespace(conf));
    stub_.emplace();
    ASSERT_TRUE(stub_->bound());
  }

  // False in the run outside, whose part is over once SetUp has run the test inside.
  bool inside_namespace() const { return stub_.has_value(); }

  std::optional<SilentDnsStub> stub_;
};

TEST_F(SilentResolver, OnlyTheAckThatNeedsTheNameWaits) {
  if (!inside_namespace()) return;
  SilentDnsStub& stub = *stub_;
  UaHarness ua;
  ASSERT_EQ(ua.status(), 0);
  const int acc = ua.add_local_account("2001");
  RawPeer peer;
  const std::string target = "sip:100@127.0.0.1:" + std::to_string(peer.port());
  const uint16_t rtp = sip::testing::free_port_range(4);

  // Call A is answered with a Contact whose host only the silent resolver could name.
  int call_a = -1;
  ASSERT_EQ(ua::call_make_call(acc, target, 0, &call_a), 0);
  auto invite_a = peer.expect("INVITE ");
  ASSERT_TRUE(invite_a);
  const std::string silent_contact =
      "Contact: <sip:100@" + std::string(kSilentName) + ":" + std::to_string(peer.port()) + ">\r\n";
  peer.send(response_to(*invite_a, 200, "OK", "a", silent_contact, simple_sdp(rtp)), ua.sip_port());
  ASSERT_TRUE(ua.wait_call_state(call_a, ua::CallState::Confirmed));
  ASSERT_TRUE(eventually([&] { return stub.queries() > 0; })) << "the Contact's name was never looked up";

  // While that lookup hangs, call B goes all the way: the API, the worker and B's own
  // messages do not wait for it.
  int call_b = -1;
  ASSERT_EQ(ua::call_make_call(acc, target, 0, &call_b), 0);
  auto invite_b = peer.expect("INVITE ");
  ASSERT_TRUE(invite_b);
  const std::string numeric_contact = "Contact: <sip:100@127.0.0.1:" + std::to_string(peer.port()) + ">\r\n";
  peer.send(response_to(*invite_b, 200, "OK", "b", numeric_contact, simple_sdp(static_cast<uint16_t>(rtp + 2))),
            ua.sip_port());
  auto first_ack = peer.expect("ACK ", 30s);
  ASSERT_TRUE(first_ack);
  EXPECT_EQ(header(*first_ack, "Call-ID"), header(*invite_b, "Call-ID")) << "call B waited for call A's lookup";
  ASSERT_TRUE(ua.wait_call_state(call_b, ua::CallState::Confirmed));

  // A's ACK goes out once the lookup gives up, where A's answer came from.
  auto second_ack = peer.expect("ACK ", 60s);
  ASSERT_TRUE(second_ack);
  EXPECT_EQ(header(*second_ack, "Call-ID"), header(*invite_a, "Call-ID"));

  // Both calls end normally (A's BYE needs no new lookup).
  ua::call_hangup_all();
  for (int i = 0; i < 2; ++i) {
    auto bye = peer.expect("BYE ", 10s);
    ASSERT_TRUE(bye);
    peer.send(response_to(*bye, 200, "OK"), ua.sip_port());
  }
  EXPECT_TRUE(ua.wait_call_state(call_a, ua::CallState::Disconnected));
  EXPECT_TRUE(ua.wait_call_state(call_b, ua::CallState::Disconnected));
}

// Registering with, or calling, a name only the silent resolver knows keeps the thread that
// asked waiting, and nobody else: the lookup happens before the stack's lock is taken.
TEST_F(SilentResolver, PlacingAndRegisteringLookUpOutsideTheLock) {
  if (!inside_namespace()) return;
  SilentDnsStub& stub = *stub_;
  std::thread::id registering_thread;
  UaHarness::Options options;
  UaHarness ua(options);
  ASSERT_EQ(ua.status(), 0);
  const int acc = ua.add_local_account("2001");
  RawPeer peer;

  std::atomic<bool> add_returned{false};
  std::atomic<bool> call_returned{false};
  base::status_t call_status = 0;
  int silent_acc = -1;
  std::jthread registering([&] {
    registering_thread = std::this_thread::get_id();
    ua::AccountConfig cfg;
    cfg.id = "sip:3001@" + std::string(kSilentName);
    cfg.reg_uri = "sip:" + std::string(kSilentName);
    ua::acc_add(cfg, false, &silent_acc);
    add_returned = true;
  });
  std::jthread calling([&] {
    int ignored = -1;
    call_status = ua::call_make_call(acc, "sip:100@" + std::string(kSilentName), 0, &ignored);
    call_returned = true;
  });
  ASSERT_TRUE(eventually([&] { return stub.queries() >= 2; })) << "the names were never looked up";

  // Meanwhile a call to an address goes all the way through.
  int call = -1;
  ASSERT_EQ(ua::call_make_call(acc, "sip:100@127.0.0.1:" + std::to_string(peer.port()), 0, &call), 0);
  auto invite = peer.expect("INVITE ");
  ASSERT_TRUE(invite);
  const std::string contact = "Contact: <sip:100@127.0.0.1:" + std::to_string(peer.port()) + ">\r\n";
  peer.send(response_to(*invite, 200, "OK", "c", contact, simple_sdp(sip::testing::free_port_range(2))),
            ua.sip_port());
  ASSERT_TRUE(peer.expect("ACK "));
  ASSERT_TRUE(ua.wait_call_state(call, ua::CallState::Confirmed));
  EXPECT_FALSE(add_returned) << "the lookups finished before the test could see them hang";
  EXPECT_FALSE(call_returned);

  registering.join();
  calling.join();
  EXPECT_EQ(call_status, base::kErrResolve);
  // The failed registration was still reported from inside acc_add, on its own thread.
  auto report = ua.wait_reg(silent_acc, 0ms);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->status, base::kErrResolve);
  EXPECT_EQ(report->thread, registering_thread);

  ua::call_hangup(call);
  auto bye = peer.expect("BYE ");
  ASSERT_TRUE(bye);
  peer.send(response_to(*bye, 200, "OK"), ua.sip_port());
  EXPECT_TRUE(ua.wait_call_state(call, ua::CallState::Disconnected));
}

// A peer that keeps handing out names the resolver never answers gets no more than a few
// lookup threads; lookups no longer wanted that have not started never run.
TEST_F(SilentResolver, LookupThreadsAreCappedAndCancelledLookupsNeverRun) {
  if (!inside_namespace()) return;
  SilentDnsStub& stub = *stub_;
  constexpr size_t kCap = sip::AsyncResolver::kMaxConcurrentLookups;
  sip::AsyncResolver resolver([] {});
  std::vector<sip::AsyncResolver::Id> ids;
  size_t done_count = 0;
  size_t cancelled_done = 0;
  for (size_t n = 0; n < 3 * kCap; ++n) {
    const bool keep = n < kCap;
    ids.push_back(resolver.lookup("n" + std::to_string(n) + "." + kSilentName, 5060,
                                  [&, keep](base::status_t status, const sip::SocketAddress&) {
                                    EXPECT_EQ(status, base::kErrResolve);
                                    ++(keep ? done_count : cancelled_done);
                                  }));
  }
  for (size_t n = kCap; n < ids.size(); ++n) resolver.cancel(ids[n]);

  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (done_count < kCap && std::chrono::steady_clock::now() < deadline) {
    // Read before delivering: while nothing has finished no thread can have moved on.
    const int queries = stub.queries();
    const size_t before = done_count;
    resolver.deliver();
    if (done_count == before) {
      ASSERT_LE(queries, static_cast<int>(kCap)) << "more lookups ran at once than allowed";
    }
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(done_count, kCap);
  EXPECT_EQ(cancelled_done, 0u);
  EXPECT_EQ(resolver.pending(), 0u);
  EXPECT_EQ(stub.queries(), static_cast<int>(kCap)) << "a cancelled lookup ran";
}

}  // namespace
}  // namespace tvx::robustness
