// Two instances of our stack calling each other, enciphered end to end; in the second case
// the caller knows only the built-in entry and its INVITE reaches the callee enciphered
// with the callee's configured c1 entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/peers/agent_fixture.h"
#include "tools/sip_relay/relay.h"

namespace tvx::peers {
namespace {

class AgentPair : public AgentTest {
 protected:
  // Caller alice (without a cipher file) and callee bob (with the c1 entry), bob answering.
  void SetUp() override {
    AgentTest::SetUp();
    if (IsSkipped()) return;
    std::filesystem::create_directory(scratch_.path() / "caller");
    start_agent(caller_, {}, (scratch_.path() / "caller").string());
    start_agent(callee_, {"--auto-answer", "180,200"});
    caller_acc_ = local_account(caller_, "sip:alice@127.0.0.1");
    local_account(callee_, "sip:bob@127.0.0.1");
  }

  // Places the call to target, checks both sides connect with media, hangs up, checks both
  // sides end.
  void call_and_hang_up(const std::string& target) {
    auto placed = caller_.command("call " + target + " " + std::to_string(caller_acc_), "CALL");
    ASSERT_EQ(field(placed, 2), 0) << caller_.describe();
    std::string out = std::to_string(field(placed, 1).value_or(-1));
    auto incoming = callee_.wait_for("^INCOMING ", 10000ms);
    ASSERT_TRUE(incoming.has_value()) << callee_.describe() << caller_.describe();
    std::string in = std::to_string(field(incoming, 1).value_or(-1));

    EXPECT_TRUE(caller_.wait_for("^STATE " + out + " 3 180 ", 10000ms)) << caller_.describe();
    ASSERT_TRUE(caller_.wait_for("^STATE " + out + " 5 200 ", 10000ms)) << caller_.describe() << callee_.describe();
    ASSERT_TRUE(callee_.wait_for("^STATE " + in + " 5 200 ", 10000ms)) << callee_.describe();
    EXPECT_TRUE(caller_.wait_for("^MEDIA " + out + " 1$", 5000ms)) << caller_.describe();
    EXPECT_TRUE(callee_.wait_for("^MEDIA " + in + " 1$", 5000ms)) << callee_.describe();
    EXPECT_EQ(field(caller_.command("dtmf 19#", "OK"), 2), 0) << caller_.describe();

    auto info = caller_.command("info " + out, "INFO");
    ASSERT_TRUE(info.has_value()) << caller_.describe();
    EXPECT_NE(info->find("role=0 state=5 last=200 media=1"), std::string::npos) << *info;
    EXPECT_NE(info->find("contact=<sip:bob@127.0.0.1:" + std::to_string(callee_.sip_port())), std::string::npos) << *info;

    std::this_thread::sleep_for(500ms);  // some audio flows
    EXPECT_EQ(field(caller_.command("hangup " + out, "OK"), 2), 0) << caller_.describe();
    EXPECT_TRUE(caller_.wait_for("^STATE " + out + " 6 ", 10000ms)) << caller_.describe();
    EXPECT_TRUE(callee_.wait_for("^STATE " + in + " 6 ", 10000ms)) << callee_.describe();
    EXPECT_TRUE(caller_.quit()) << caller_.describe();
    EXPECT_TRUE(callee_.quit()) << callee_.describe();
  }

  Agent caller_;
  Agent callee_;
  int caller_acc_ = -1;
};

TEST_F(AgentPair, CallEachOtherDirectly) {
  call_and_hang_up("sip:bob@127.0.0.1:" + std::to_string(callee_.sip_port()));
}

TEST_F(AgentPair, CalleeDeciphersItsConfiguredC1Entry) {
  // Our stack always sends with index 0, so a relay re-enciphers the caller's requests with
  // the c1 entry on their way to the callee; replies pass back unchanged.
  tools::RelayConfig config;
  config.peer = *tools::parse_ipv4_endpoint("127.0.0.1:" + std::to_string(callee_.sip_port()));
  config.reencipher_index = kC1Index;
  tools::Relay relay(config);
  relay.start_thread();
  call_and_hang_up("sip:bob@127.0.0.1:" + std::to_string(relay.port()));
  EXPECT_GE(relay.counters().to_peer.load(), 1u);
  // The callee's cipher log names the index it deciphered with.
  auto lines = callee_.process().stderr_lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("decrypted security_index is " + std::to_string(kC1Index)) != std::string::npos;
  })) << callee_.describe();
}

}  // namespace
}  // namespace tvx::peers
