// In-dialog requests below the dialog's remote sequence number are out of order and get
// 500 (RFC 3261 12.2.2); they change nothing.
#include <gtest/gtest.h>

#include "tests/robustness/stack_probe.h"

namespace tvx::robustness {
namespace {

using sip::testing::first_line;

class OutOfOrder : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_EQ(ua.status(), 0);
    acc = ua.add_local_account("2001");
    ASSERT_NE(acc, -1);
  }

  // A confirmed call; the message whose From/To name the dialog. With the peer as caller
  // its INVITE had CSeq 10, so the remote sequence number starts there.
  std::string establish(bool peer_is_caller, int* call) {
    if (peer_is_caller) {
      const std::string invite = invite_text(peer.port(), ua.sip_port(), "cseq-in", 10);
      peer.send(invite, ua.sip_port());
      auto incoming = ua.wait_for([](const sip::testing::Event& e) {
        return e.kind == sip::testing::Event::Kind::IncomingCall;
      });
      EXPECT_TRUE(incoming);
      if (!incoming) return {};
      *call = incoming->id;
      EXPECT_EQ(ua::call_answer(*call, 200), 0);
      auto ok = peer.expect("SIP/2.0 200 ");
      EXPECT_TRUE(ok);
      if (!ok) return {};
      std::string ack = in_dialog_text(peer.port(), "ACK", 10, *ok, true);
      peer.send(ack, ua.sip_port());
      EXPECT_TRUE(ua.wait_call_state(*call, ua::CallState::Confirmed));
      return *ok;
    }
    EXPECT_EQ(ua::call_make_call(acc, "sip:100@127.0.0.1:" + std::to_string(peer.port()), 0, call), 0);
    auto invite = peer.expect("INVITE ");
    EXPECT_TRUE(invite);
    if (!invite) return {};
    const std::string contact = "Contact: <sip:100@127.0.0.1:" + std::to_string(peer.port()) + ">\r\n";
    peer.send(response_to(*invite, 200, "OK", "callee", contact, simple_sdp(peer_rtp)), ua.sip_port());
    EXPECT_TRUE(peer.expect("ACK "));
    EXPECT_TRUE(ua.wait_call_state(*call, ua::CallState::Confirmed));
    // The To of our INVITE carries no tag yet; the peer's tag is "callee".
    return response_to(*invite, 200, "OK", "callee");
  }

  // Sends a request of the dialog and returns the first line of its answer.
  std::string request(const std::string& method, uint32_t cseq, const std::string& dialog, bool peer_is_caller) {
    peer.send(in_dialog_text(peer.port(), method, cseq, dialog, peer_is_caller), ua.sip_port());
    auto answer = peer.expect("SIP/2.0 ");
    EXPECT_TRUE(answer) << method << " " << cseq;
    if (!answer) return {};
    EXPECT_EQ(header(*answer, "CSeq"), std::to_string(cseq) + " " + method);
    return first_line(*answer);
  }

  UaHarness ua;
  RawPeer peer;
  uint16_t peer_rtp = sip::testing::free_port_range(2);
  int acc = -1;
};

TEST_P(OutOfOrder, ALowerCSeqIsRefusedAndEndsNothing) {
  const bool peer_is_caller = GetParam();
  int call = -1;
  const std::string dialog = establish(peer_is_caller, &call);
  ASSERT_FALSE(dialog.empty());

  // As the callee we have seen nothing from the far end yet: any first number is in order.
  const uint32_t first = peer_is_caller ? 300 : 7;
  EXPECT_EQ(request("INFO", first, dialog, peer_is_caller), "SIP/2.0 200 OK");
  EXPECT_EQ(request("BYE", 1, dialog, peer_is_caller), "SIP/2.0 500 Server Internal Error");
  EXPECT_EQ(request("BYE", first - 1, dialog, peer_is_caller), "SIP/2.0 500 Server Internal Error");
  EXPECT_TRUE(ua::call_is_active(call));
  ua::CallInfo info;
  ASSERT_EQ(ua::call_get_info(call, &info), 0);
  EXPECT_EQ(info.state, ua::CallState::Confirmed);

  EXPECT_EQ(request("BYE", first + 1, dialog, peer_is_caller), "SIP/2.0 200 OK");
  EXPECT_TRUE(ua.wait_call_state(call, ua::CallState::Disconnected));
}

INSTANTIATE_TEST_SUITE_P(Roles, OutOfOrder, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return std::string(param.param ? "peer_calls" : "we_call");
                         });

}  // namespace
}  // namespace tvx::robustness
