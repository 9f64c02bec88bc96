#pragma once
// A test fixture with one agent (our stack) running in a scratch folder that holds the
// cipher file of this test process (entry kC1Index), on free ports.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/peers/peer_env.h"

namespace tvx::peers {

class AgentTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string reason = missing("tvx_agent", agent_path()); !reason.empty()) GTEST_SKIP() << reason;
    init_cipher_once();
    scratch_.write("zavuvu_crypto.conf", cipher_conf_text());
  }

  // Starts the agent; extra arguments such as "--auto-answer", "180,200".
  // Runs in working_dir when given, else in the scratch folder with the cipher file.
  // A port found free may be taken by a test running in parallel before the agent binds it:
  // then the agent starts again on other ports.
  void start_agent(Agent& agent, const std::vector<std::string>& extra_args = {}, const std::string& working_dir = {}) {
    std::string dir = working_dir.empty() ? scratch_.path().string() : working_dir;
    for (int attempt = 1;; ++attempt) {
      if (agent.start(free_udp_port(), free_udp_port(8), extra_args, dir)) return;
      auto lines = agent.process().stdout_lines();
      bool port_taken = std::find(lines.begin(), lines.end(), "FAILED 120098") != lines.end();
      ASSERT_TRUE(port_taken && attempt < 5) << agent.describe();
      agent.restart_cleanly();
    }
  }

  // "register" through the agent; the account id.
  int register_at(Agent& agent, uint16_t registrar_port, const std::string& user = "alice", int timeout = 60) {
    std::string registrar = "127.0.0.1:" + std::to_string(registrar_port);
    auto answer = agent.command("register sip:" + user + "@" + registrar + " sip:" + registrar + " " + user +
                                    " secret " + std::to_string(timeout),
                                "ACC");
    EXPECT_EQ(field(answer, 2), 0) << agent.describe();
    return field(answer, 1).value_or(-1);
  }

  // An account that never registers; the account id.
  int local_account(Agent& agent, const std::string& uri = "sip:alice@127.0.0.1") {
    auto answer = agent.command("local " + uri, "ACC");
    EXPECT_EQ(field(answer, 2), 0) << agent.describe();
    return field(answer, 1).value_or(-1);
  }

  ScratchDir scratch_;
};

}  // namespace tvx::peers
