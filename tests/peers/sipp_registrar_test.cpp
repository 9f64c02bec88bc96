// sipp as the registrar, behind the deciphering relay: digest challenge then 200 (with and
// without qop), refusals, and a registrar that never answers.
#include <gtest/gtest.h>

#include "tests/peers/agent_fixture.h"
#include "tests/peers/sipp.h"
#include "tests/peers/relay_to.h"
#include "tools/sip_relay/relay.h"

namespace tvx::peers {
namespace {

// One registrar case: the scenario file, extra -key pairs for it, the status the agent's REG
// report must carry, and whether sipp has to exit with 0.
struct RegistrarCase {
  const char* name;
  const char* scenario;
  std::vector<std::pair<std::string, std::string>> keys;
  int expected_status;
  bool sipp_completes;  // the scenario ends by itself, successfully
};

// Lets gtest print the case by its name in failure messages.
void PrintTo(const RegistrarCase& registrar_case, std::ostream* out) { *out << registrar_case.name; }

class SippRegistrar : public AgentTest, public testing::WithParamInterface<RegistrarCase> {
 protected:
  void SetUp() override {
    AgentTest::SetUp();
    if (IsSkipped()) return;
    // missing returns a non-empty reason when sipp cannot be run, and the whole case is then
    // skipped.
    if (std::string reason = missing("sipp", sipp_path()); !reason.empty()) GTEST_SKIP() << reason;
  }
};

TEST_P(SippRegistrar, ReportsTheRegistrationResult) {
  const RegistrarCase& param = GetParam();
  SippRun run{param.scenario, 0, param.keys, {}, {}};
  // Each run gets expires=60 after the case's own keys.
  run.keys.emplace_back("expires", "60");
  Sipp sipp;
  ASSERT_TRUE(sipp.start(run, scratch_.path()));

  // The relay is started after sipp because it needs sipp's port, which start has just chosen.
  const auto relay = start_relay_to(run.port, false);

  Agent agent;
  start_agent(agent);
  int acc = register_at(agent, relay->port());
  // No answer at all: the transaction times out after 64 T1 (32 s).
  auto report = agent.wait_for("^REG " + std::to_string(acc) + " ", 45000ms);
  ASSERT_TRUE(report.has_value()) << agent.describe() << sipp.describe();
  // The status is field 2 of the REG line, e.g. 403 for the forbidden scenario.
  EXPECT_EQ(field(report, 2), param.expected_status) << agent.describe() << sipp.describe();
  // Only the silent registrar has false here: its scenario never ends by itself, so its exit is
  // not awaited.
  if (param.sipp_completes) {
    EXPECT_EQ(sipp.wait_exit(10000ms), 0) << sipp.describe();
  }
  // For a successful registration, accinfo must report status 200 in field 2 and a positive field
  // 3.
  if (param.expected_status == 200) {
    auto info = agent.command("accinfo " + std::to_string(acc), "ACCINFO");
    EXPECT_EQ(field(info, 2), 200);
    EXPECT_GT(field(info, 3).value_or(-1), 0) << "registration should be running: " << info.value_or("");
  }
  EXPECT_TRUE(agent.quit()) << agent.describe();
}

// Cases are named by their name field. In credentials_refused the registrar challenges twice, so
// the agent reports the second 401.
INSTANTIATE_TEST_SUITE_P(
    Peers, SippRegistrar,
    testing::Values(RegistrarCase{"challenge", "registrar_challenge.xml", {}, 200, true},
                    RegistrarCase{"challenge_qop", "registrar_challenge_qop.xml", {}, 200, true},
                    RegistrarCase{"credentials_refused", "registrar_challenge_twice.xml", {}, 401, true},
                    RegistrarCase{"forbidden", "registrar_403.xml", {}, 403, true},
                    RegistrarCase{"not_found", "registrar_404.xml", {}, 404, true},
                    RegistrarCase{"no_answer", "registrar_silent.xml", {}, 408, false}),
    [](const testing::TestParamInfo<RegistrarCase>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace tvx::peers
