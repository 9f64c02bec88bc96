// Calls between our stack and sipp, with the deciphering relay in front of our stack:
// sipp as the called party (we call it) and as the caller (it calls us).
#include <gtest/gtest.h>

#include "tests/peers/agent_fixture.h"
#include "tests/peers/sipp.h"
#include "tools/sip_relay/relay.h"

namespace tvx::peers {
namespace {

sockaddr_in loopback_endpoint(uint16_t port) {
  return *tools::parse_ipv4_endpoint("127.0.0.1:" + std::to_string(port));
}

struct StateReport {
  int state;
  int last_status;
};

struct CallCase {
  const char* name;
  const char* scenario;
  std::vector<std::string> agent_args;  // e.g. auto-answer codes for incoming calls
  std::vector<StateReport> states;      // reported in this order (others may come between)
  int hang_up_in_state;                 // we hang up once this state is reported; -1: never
  bool media_active;                    // a MEDIA <call> 1 report comes
};

void PrintTo(const CallCase& call_case, std::ostream* out) { *out << call_case.name; }

class SippCall : public AgentTest, public testing::WithParamInterface<CallCase> {
 protected:
  void SetUp() override {
    AgentTest::SetUp();
    if (IsSkipped()) return;
    if (std::string reason = missing("sipp", sipp_path()); !reason.empty()) GTEST_SKIP() << reason;
  }

  // Follows the call's reports in order, hanging up where the case says.
  void expect_call_reports(Agent& agent, int call_id, Sipp& sipp) {
    const CallCase& param = GetParam();
    std::string call = std::to_string(call_id);
    for (const StateReport& report : param.states) {
      std::string pattern = "^STATE " + call + " " + std::to_string(report.state) + " " + std::to_string(report.last_status) + " ";
      ASSERT_TRUE(agent.wait_for(pattern, 20000ms)) << "no " << pattern << "\n" << agent.describe() << sipp.describe();
      if (report.state == param.hang_up_in_state) {
        EXPECT_EQ(field(agent.command("hangup " + call, "OK"), 2), 0) << agent.describe();
      }
    }
    if (param.media_active) {
      EXPECT_TRUE(agent.wait_for("^MEDIA " + call + " 1$", 1000ms)) << agent.describe();
    }
    EXPECT_EQ(sipp.wait_exit(15000ms), 0) << sipp.describe() << agent.describe();
  }
};

class SippCallee : public SippCall {};
class SippCaller : public SippCall {};

TEST_P(SippCallee, CallGoesAsTheCalleeDecides) {
  const CallCase& param = GetParam();
  // The relay takes its port first: sipp names it in its messages.
  tools::Relay relay({});
  SippRun run{param.scenario, 0, {{"relay_port", std::to_string(relay.port())}}, {}, {}};
  Sipp sipp;
  ASSERT_TRUE(sipp.start(run, scratch_.path())) << sipp.describe();
  relay.set_peer(loopback_endpoint(run.port));
  relay.start_thread();
  Agent agent;
  start_agent(agent, param.agent_args);
  int acc = local_account(agent);
  auto placed =
      agent.command("call sip:bob@127.0.0.1:" + std::to_string(relay.port()) + " " + std::to_string(acc), "CALL");
  ASSERT_EQ(field(placed, 2), 0) << agent.describe();
  expect_call_reports(agent, field(placed, 1).value_or(-1), sipp);
  EXPECT_TRUE(agent.quit()) << agent.describe();
}

INSTANTIATE_TEST_SUITE_P(
    Peers, SippCallee,
    testing::Values(CallCase{"ringing_then_answer", "uas_answer.xml", {}, {{3, 180}, {5, 200}, {6, 200}}, 5, true},
                    CallCase{"early_media_then_cancel", "uas_early.xml", {}, {{3, 183}, {6, 487}}, 3, false},
                    CallCase{"busy", "uas_refuse.xml", {}, {{6, 486}}, -1, false},
                    CallCase{"far_end_hangs_up", "uas_far_bye.xml", {}, {{5, 200}, {6, 200}}, -1, true}),
    [](const testing::TestParamInfo<CallCase>& param_info) { return param_info.param.name; });

TEST_P(SippCaller, CallGoesAsWeAnswer) {
  const CallCase& param = GetParam();
  Agent agent;
  start_agent(agent, param.agent_args);
  local_account(agent);
  // The relay takes its port first: sipp sends to it and names it in its messages.
  tools::RelayConfig relay_config;
  relay_config.our_side = loopback_endpoint(agent.sip_port());
  tools::Relay relay(relay_config);
  std::string relay_port = std::to_string(relay.port());
  SippRun run{param.scenario, 0, {{"relay_port", relay_port}}, "127.0.0.1:" + relay_port, "alice"};
  Sipp sipp;
  ASSERT_TRUE(sipp.start(run, scratch_.path())) << sipp.describe();
  relay.set_peer(loopback_endpoint(run.port));
  relay.start_thread();
  auto incoming = agent.wait_for("^INCOMING ", 10000ms);
  ASSERT_TRUE(incoming.has_value()) << agent.describe() << sipp.describe();
  expect_call_reports(agent, field(incoming, 1).value_or(-1), sipp);
  EXPECT_TRUE(agent.quit()) << agent.describe();
}

INSTANTIATE_TEST_SUITE_P(
    Peers, SippCaller,
    testing::Values(
        CallCase{"ringing_then_answer", "uac_answered.xml", {"--auto-answer", "180,200"}, {{5, 200}, {6, 200}}, -1, true},
        CallCase{"refused_busy", "uac_refused.xml", {"--auto-answer", "486"}, {{6, 486}}, -1, false},
        CallCase{"cancelled", "uac_cancel.xml", {"--auto-answer", "180"}, {{6, 487}}, -1, false}),
    [](const testing::TestParamInfo<CallCase>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace tvx::peers
