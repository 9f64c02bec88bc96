// Requests whose responses print beyond the send buffer: nothing is sent, yet every server
// transaction ends and is freed, the failure is logged, and a call that cannot be answered
// ends with a report.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "stack/base/log.h"
#include "tests/robustness/stack_probe.h"

namespace tvx::robustness {
namespace {

using sip::testing::Event;

// Collects the stack's error lines for the life of the test.
class ErrorLines {
 public:
  ErrorLines() {
    base::log::set_sink([this](int level, std::string_view, std::string_view text) {
      if (level > 1) return;
      std::lock_guard lock(mutex_);
      lines_.emplace_back(text);
    });
  }
  ~ErrorLines() { base::log::set_sink({}); }

  size_t count_containing(const std::string& part) {
    std::lock_guard lock(mutex_);
    size_t count = 0;
    for (const auto& line : lines_) count += line.find(part) != std::string::npos ? 1 : 0;
    return count;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

std::string options_text(uint16_t peer_port, uint16_t ua_port, int n, size_t display_name_length) {
  const std::string id = "opt-" + std::to_string(n);
  return "OPTIONS sip:2001@127.0.0.1:" + std::to_string(ua_port) + " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" +
         std::to_string(peer_port) + ";branch=z9hG4bK-" + id + ";rport\r\nFrom: \"" +
         std::string(display_name_length, 'n') + "\" <sip:1001@127.0.0.1>;tag=" + id +
         "\r\nTo: <sip:2001@127.0.0.1>\r\nCall-ID: " + id +
         "\r\nCSeq: 1 OPTIONS\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
}

// Headers as eight proxies on the way would add them, about 100 bytes each.
std::string proxy_headers(const std::string& name, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    const std::string host = "proxy" + std::to_string(i) + ".carrier-network.example.net";
    if (name == "Via") {
      out += "Via: SIP/2.0/UDP " + host + ":5060;branch=z9hG4bK-hop" + std::to_string(i) + "-0123456789abcdef\r\n";
    } else {
      out += "Record-Route: <sip:" + host + ";lr;ftag=0123456789abcdef;did=" + std::to_string(i) + "a1b2c3>\r\n";
    }
  }
  return out;
}

class Unanswerable : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ua.status(), 0);
    // 64*T1 = 640 ms: the transactions' absorbing time passes within the test's patience.
    ua.set_timers(10ms, 40ms, 50ms);
    ASSERT_NE(ua.add_local_account("2001"), -1);
  }

  ErrorLines errors;
  UaHarness ua;
  RawPeer peer;
};

TEST_F(Unanswerable, OversizedOptionsGetNothingAndTheirTransactionsAreFreed) {
  constexpr int kRequests = 200;
  for (int n = 0; n < kRequests; ++n) peer.send(options_text(peer.port(), ua.sip_port(), n, 2100), ua.sip_port());
  // A retransmission is absorbed by its transaction, not answered or handled again.
  peer.send(options_text(peer.port(), ua.sip_port(), 0, 2100), ua.sip_port());
  // The stack still answers a request that fits.
  peer.send(options_text(peer.port(), ua.sip_port(), kRequests, 10), ua.sip_port());
  auto answer = peer.receive_sip(5s);
  ASSERT_TRUE(answer);
  EXPECT_EQ(sip::testing::first_line(*answer), "SIP/2.0 200 OK");
  EXPECT_EQ(sip::testing::header(*answer, "Call-ID"), "opt-" + std::to_string(kRequests));

  EXPECT_TRUE(eventually([] { return server_transactions() == 0; })) << server_transactions() << " left";
  EXPECT_FALSE(peer.receive_sip(200ms)) << "an oversized answer went out";
  EXPECT_EQ(errors.count_containing("Unable to send 200 response to OPTIONS: "), static_cast<size_t>(kRequests));
  EXPECT_EQ(errors.count_containing("[status=171023]"), static_cast<size_t>(kRequests));
}

struct InviteCase {
  const char* name;
  std::string extra_headers;
  unsigned answer_code;  // 0: the call is never offered
  const char* expected_on_wire;  // the first line the peer sees after "100 Trying", "" for none
};

class UnanswerableInvite : public Unanswerable, public ::testing::WithParamInterface<InviteCase> {};

TEST_P(UnanswerableInvite, TheCallEndsAndItsTransactionIsFreed) {
  const InviteCase& c = GetParam();
  const std::string invite = invite_text(peer.port(), ua.sip_port(), std::string("big-") + c.name, 1, c.extra_headers);
  ASSERT_LT(invite.size(), 4000u);
  peer.send(invite, ua.sip_port());

  if (c.answer_code == 0) {
    // Not even "100 Trying" fits: the call is never offered to the application.
    EXPECT_TRUE(eventually([] { return server_transactions() == 0; }));
    EXPECT_FALSE(peer.receive_sip(200ms));
    for (const Event& e : ua.events()) {
      ADD_FAILURE() << "unexpected report: kind " << static_cast<int>(e.kind) << " state " << static_cast<int>(e.state)
                    << " status " << e.status;
    }
    EXPECT_EQ(errors.count_containing("Unable to send 100 response to INVITE: "), 1u);
    return;
  }

  auto trying = peer.expect("SIP/2.0 100 ");
  ASSERT_TRUE(trying);
  auto incoming = ua.wait_for([](const Event& e) { return e.kind == Event::Kind::IncomingCall; });
  ASSERT_TRUE(incoming);
  const int call = incoming->id;
  const base::status_t status = ua::call_answer(call, c.answer_code);

  if (std::string(c.expected_on_wire).empty()) {
    EXPECT_EQ(status, base::kSipErrMsgTooLong);
    // Reported at once, from inside the answer.
    auto ended = ua.wait_call_state(call, ua::CallState::Disconnected, 0ms);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->thread, std::this_thread::get_id());
    EXPECT_FALSE(ua::call_is_active(call));
    EXPECT_FALSE(peer.receive_sip(200ms));
    EXPECT_EQ(errors.count_containing("Unable to send " + std::to_string(c.answer_code) + " response to INVITE"), 1u);
  } else {
    // A rejection carries no Record-Route and still fits.
    EXPECT_EQ(status, 0);
    auto sent = peer.receive_sip(5s);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sip::testing::first_line(*sent), c.expected_on_wire);
    EXPECT_TRUE(ua.wait_call_state(call, ua::CallState::Disconnected));
  }
  // A retransmitted INVITE meanwhile is absorbed, not offered as a new call.
  peer.send(invite, ua.sip_port());
  EXPECT_TRUE(eventually([] { return server_transactions() == 0; })) << server_transactions() << " left";
  size_t offered = 0;
  for (const Event& e : ua.events()) offered += e.kind == Event::Kind::IncomingCall ? 1 : 0;
  EXPECT_EQ(offered, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnanswerableInvite,
    ::testing::Values(InviteCase{"ringing", proxy_headers("Record-Route", 19), 180, ""},
                      InviteCase{"answer", proxy_headers("Record-Route", 19), 200, ""},
                      InviteCase{"reject", proxy_headers("Record-Route", 19), 486, "SIP/2.0 486 Busy Here"},
                      InviteCase{"trying", proxy_headers("Via", 22), 0, ""}),
    [](const ::testing::TestParamInfo<InviteCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tvx::robustness
