// Life cycle of the user agent: create/init/transport/start/destroy, repeatedly, and the
// failures the application's start-up tests for.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "tests/sip/sip_test_support.h"

namespace tvx::sip::testing {
namespace {

// Every operation before create fails, except destroy, which returns 0.
TEST(Lifecycle, OperationsBeforeCreateOrInitFail) {
  ASSERT_FALSE(ua::is_created());
  EXPECT_NE(ua::init({}, {}, {}), 0);
  EXPECT_NE(ua::transport_create_udp({}, nullptr), 0);
  int acc = -1;
  EXPECT_NE(ua::acc_add({}, false, &acc), 0);
  EXPECT_EQ(ua::destroy(), 0);  // nothing to destroy is not an error

  ASSERT_EQ(ua::create(), 0);
  // Only one user agent may exist per process, and the transport also needs init.
  EXPECT_NE(ua::create(), 0);  // one user agent per process
  EXPECT_NE(ua::transport_create_udp({}, nullptr), 0);  // not initialised yet
  EXPECT_EQ(ua::destroy(), 0);
  EXPECT_FALSE(ua::is_created());
}

TEST(Lifecycle, CreatesAndDestroysRepeatedly) {
  for (int round = 0; round < 3; ++round) {
    UaHarness ua;
    ASSERT_EQ(ua.status(), 0) << round;
    EXPECT_TRUE(ua::is_created());
    RawPeer peer;
    peer.send("OPTIONS sip:x@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + std::to_string(peer.port()) +
                  ";branch=z9hG4bKr" + std::to_string(round) +
                  "\r\nFrom: <sip:p@127.0.0.1>;tag=1\r\nTo: <sip:x@127.0.0.1>\r\nCall-ID: r" + std::to_string(round) +
                  "\r\nCSeq: 1 OPTIONS\r\nContent-Length: 0\r\n\r\n",
              ua.sip_port());
    auto answer = peer.expect("SIP/2.0 200");
    EXPECT_TRUE(answer) << round;
  }
  EXPECT_FALSE(ua::is_created());
}

// Binding to a zeroed address takes any free port. getsockname then reads that port back, so the
// transport can be aimed at a busy one.
TEST(Lifecycle, PortInUseGivesTheSystemErrorStatus) {
  const int blocker = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  getsockname(blocker, reinterpret_cast<sockaddr*>(&addr), &len);

  ASSERT_EQ(ua::create(), 0);
  ASSERT_EQ(ua::init({}, {.level = 1, .log_filename = {}, .console_level = -1}, {}), 0);
  ua::TransportConfig cfg;
  cfg.port = ntohs(addr.sin_port);
  // The bind failure comes back as the status mapped from EADDRINUSE.
  EXPECT_EQ(ua::transport_create_udp(cfg, nullptr), base::status_from_errno(EADDRINUSE));
  // Port 0 lets the system choose.
  cfg.port = 0;  // the retry on another port works
  int id = -1;
  EXPECT_EQ(ua::transport_create_udp(cfg, &id), 0);
  // The first transport that succeeds gets id 0, so the failed attempt used no id.
  EXPECT_EQ(id, 0);
  EXPECT_EQ(ua::destroy(), 0);
  close(blocker);
}

// No transport is created here. acc_add still returns 0, but the REGISTER fails inside it.
TEST(Lifecycle, WithoutTransportTheRegisterFailsInsideTheAdd) {
  ASSERT_EQ(ua::create(), 0);
  std::vector<int> reports;
  ua::Config cfg;
  cfg.cb.on_reg_state = [&](int acc_id) {
    ua::AccountInfo info;
    ua::acc_get_info(acc_id, &info);
    reports.push_back(info.status);
  };
  ASSERT_EQ(ua::init(cfg, {.level = 1, .log_filename = {}, .console_level = -1}, {}), 0);
  ASSERT_EQ(ua::start(), 0);
  ua::AccountConfig acc;
  acc.id = "sip:1001@127.0.0.1:5999";
  acc.reg_uri = acc.id;
  int id = -1;
  EXPECT_EQ(ua::acc_add(acc, true, &id), 0);
  // The failure is reported through on_reg_state before acc_add returns, so exactly one status has
  // been collected.
  EXPECT_EQ(reports, std::vector<int>{base::kSipErrUnsupportedTransport});
  EXPECT_EQ(ua::destroy(), 0);
}

// The callback records the name of the thread that runs it. pthread names fit in 16 bytes,
// including the terminator.
TEST(Lifecycle, CallbacksFromTheNetworkRunOnTheWorkerNamedPjsua) {
  std::string thread_name;
  UaHarness::Options options;
  options.on_reg_state = [&](int, const ua::AccountInfo&) {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    thread_name = name;
  };
  UaHarness ua(options);
  ASSERT_EQ(ua.status(), 0);
  RawPeer registrar;
  int acc = -1;
  ASSERT_EQ(ua.add_account("1001", registrar.port(), "pw", 60, &acc), 0);
  auto request = registrar.expect("REGISTER ");
  ASSERT_TRUE(request);
  registrar.send(response_to(*request, 200, "OK", "t"), ua.sip_port());
  // wait_reg returning true means the 200 OK has been handled, so thread_name has been set by
  // then.
  ASSERT_TRUE(ua.wait_reg(acc));
  EXPECT_EQ(thread_name, "pjsua");
}

}  // namespace
}  // namespace tvx::sip::testing
