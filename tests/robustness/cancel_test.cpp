// An outgoing INVITE that is cancelled ends its client transaction as RFC 3261 9.1 says,
// whatever the far end does after the CANCEL, so nothing is left for shut-down to wait for.
#include <gtest/gtest.h>

#include "tests/robustness/stack_probe.h"

namespace tvx::robustness {
namespace {


// What the peer does once the CANCEL arrives. AnswerCancelOnly sends 200 for the CANCEL only,
// Silence sends nothing, and AnswerBoth also sends 487 for the INVITE.
enum class AfterCancel { AnswerCancelOnly, Silence, AnswerBoth };

struct CancelCase {
  const char* name;
  AfterCancel peer;
  int final_status;  // the call's last status at DISCONNECTED
};

class CancelledInvite : public ::testing::TestWithParam<CancelCase> {
 protected:
  void SetUp() override {
    ASSERT_EQ(ua.status(), 0);
    // 64*T1 = 1.28 s.
    ua.set_timers(20ms, 80ms, 100ms);
    acc = ua.add_local_account("2001");
    ASSERT_NE(acc, -1);
  }

  UaHarness ua;
  RawPeer peer;
  int acc = -1;
};

TEST_P(CancelledInvite, TheInviteTransactionEnds) {
  const CancelCase& c = GetParam();
  int call = -1;
  ASSERT_EQ(ua::call_make_call(acc, "sip:100@127.0.0.1:" + std::to_string(peer.port()), 0, &call), 0);
  auto invite = peer.expect("INVITE ");
  ASSERT_TRUE(invite);
  // The 180 puts the call in Early, so hanging up sends a CANCEL rather than a BYE.
  peer.send(response_to(*invite, 180, "Ringing", "callee"), ua.sip_port());
  ASSERT_TRUE(ua.wait_call_state(call, ua::CallState::Early));

  ASSERT_EQ(ua::call_hangup(call), 0);
  auto cancel = peer.expect("CANCEL ");
  ASSERT_TRUE(cancel);
  if (c.peer != AfterCancel::Silence) peer.send(response_to(*cancel, 200, "OK", "callee"), ua.sip_port());
  if (c.peer == AfterCancel::AnswerBoth) {
    peer.send(response_to(*invite, 487, "Request Terminated", "callee"), ua.sip_port());
    auto ack = peer.expect("ACK ");
    ASSERT_TRUE(ack);
    // The ACK for the 487 keeps the INVITE's sequence number 1.
    EXPECT_EQ(header(*ack, "CSeq"), "1 ACK");
  }
  // The 20 s allows for the two cases with no final response, which end only by timeout with 408.
  auto ended = ua.wait_call_state(call, ua::CallState::Disconnected, 20s);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->status, c.final_status);
  // No client transaction may still be active once the call is down.
  EXPECT_EQ(active_client_transactions(), 0u);
  // Ended transactions may linger briefly, so the total is polled until it reaches zero.
  EXPECT_TRUE(eventually([] { return client_transactions() == 0; })) << client_transactions() << " left";
}

// Each case's name becomes the test's suffix, as in
// Cases/CancelledInvite.TheInviteTransactionEnds/no_final_response.
INSTANTIATE_TEST_SUITE_P(Cases, CancelledInvite,
                         ::testing::Values(CancelCase{"no_final_response", AfterCancel::AnswerCancelOnly, 408},
                                           CancelCase{"cancel_unanswered", AfterCancel::Silence, 408},
                                           CancelCase{"request_terminated", AfterCancel::AnswerBoth, 487}),
                         [](const ::testing::TestParamInfo<CancelCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tvx::robustness
