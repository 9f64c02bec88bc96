#pragma once
// A test fixture with one agent (our stack) running in a scratch folder that holds the
// cipher file of this test process (entry kC1Index), on free ports.
#include <gtest/gtest.h>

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
  void start_agent(Agent& agent, const std::vector<std::string>& extra_args = {}, const std::string& working_dir = {}) {
    uint16_t sip_port = free_udp_port();
    uint16_t rtp_port = free_udp_port(8);
    std::string dir = working_dir.empty() ? scratch_.path().string() : working_dir;
    ASSERT_TRUE(agent.start(sip_port, rtp_port, extra_args, dir)) << agent.describe();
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
