// kamailio as registrar and proxy between two instances of our stack, each behind its own
// deciphering relay (which also puts itself in place of the far side's addresses, so that
// the record-routed requests come back through it). kamailio checks the digest answers of
// REGISTER (no qop) and INVITE (qop=auth) for real.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/peers/agent_fixture.h"
#include "tests/peers/sip_text.h"
#include "tests/peers/relay_to.h"
#include "tools/sip_relay/relay.h"

namespace tvx::peers {
namespace {

class Kamailio : public AgentTest {
 protected:
  void SetUp() override {
    AgentTest::SetUp();
    if (IsSkipped()) return;
    if (std::string reason = missing("kamailio", kamailio_path()); !reason.empty()) GTEST_SKIP() << reason;
    std::filesystem::create_directory(scratch_.path() / "run");
    // A port found free may be taken by a test running in parallel: then start again.
    for (int attempt = 1;; ++attempt) {
      if (start_kamailio()) return;
      ASSERT_LT(attempt, 5) << kamailio_->describe();
    }
  }

  bool start_kamailio() {
    port_ = free_udp_port();
    auto config = scratch_.write("kamailio.cfg", fill_template(peers_source_path("kamailio.cfg.in"),
                                                                {{"PORT", std::to_string(port_)}, {"PASSWORD", "secret"}}));
    std::string run_dir = (scratch_.path() / "run").string();
    kamailio_ = std::make_unique<ChildProcess>();
    return kamailio_->start({kamailio_path(), "-f", config.string(), "-DD", "-E", "-P", run_dir + "/kamailio.pid", "-Y",
                             run_dir, "-w", run_dir}) &&
           wait_until_answering();
  }

  // kamailio answers an OPTIONS (with 404: nobody of that name) once it is listening.
  bool wait_until_answering() {
    UdpSocket probe;
    for (int attempt = 0; attempt < 50 && kamailio_->running(); ++attempt) {
      probe.send_to(make_options(port_, probe.port(), "probe" + std::to_string(attempt)), port_);
      if (probe.receive(200ms)) return true;
    }
    return false;
  }

  std::unique_ptr<tools::Relay> relay_to_kamailio() const { return start_relay_to(port_, true); }

  uint16_t port_ = 0;
  std::unique_ptr<ChildProcess> kamailio_;
};

TEST_F(Kamailio, RegistersBothAndRoutesACallBetweenThem) {
  auto relay_a = relay_to_kamailio();
  auto relay_b = relay_to_kamailio();
  Agent alice, bob;
  start_agent(alice);
  start_agent(bob, {"--auto-answer", "180,200"});
  int bob_acc = register_at(bob, relay_b->port(), "bob");
  ASSERT_TRUE(bob.wait_for("^REG " + std::to_string(bob_acc) + " 200$", 10000ms)) << bob.describe() << kamailio_->describe();
  int alice_acc = register_at(alice, relay_a->port(), "alice");
  ASSERT_TRUE(alice.wait_for("^REG " + std::to_string(alice_acc) + " 200$", 10000ms)) << alice.describe();

  auto placed = alice.command("call sip:bob@127.0.0.1:" + std::to_string(relay_a->port()) + " " + std::to_string(alice_acc), "CALL");
  ASSERT_EQ(field(placed, 2), 0) << alice.describe();
  std::string out = std::to_string(field(placed, 1).value_or(-1));
  auto incoming = bob.wait_for("^INCOMING ", 10000ms);
  ASSERT_TRUE(incoming.has_value()) << bob.describe() << alice.describe() << kamailio_->describe();
  std::string in = std::to_string(field(incoming, 1).value_or(-1));
  ASSERT_TRUE(alice.wait_for("^STATE " + out + " 5 200 ", 10000ms)) << alice.describe() << kamailio_->describe();
  ASSERT_TRUE(bob.wait_for("^STATE " + in + " 5 200 ", 10000ms)) << bob.describe();
  EXPECT_TRUE(alice.wait_for("^MEDIA " + out + " 1$", 5000ms)) << alice.describe();
  EXPECT_TRUE(bob.wait_for("^MEDIA " + in + " 1$", 5000ms)) << bob.describe();

  // The BYE takes the record-routed path through kamailio.
  EXPECT_EQ(field(alice.command("hangup " + out, "OK"), 2), 0);
  EXPECT_TRUE(alice.wait_for("^STATE " + out + " 6 ", 10000ms)) << alice.describe();
  EXPECT_TRUE(bob.wait_for("^STATE " + in + " 6 ", 10000ms)) << bob.describe() << kamailio_->describe();
  EXPECT_TRUE(alice.quit()) << alice.describe();
  EXPECT_TRUE(bob.quit()) << bob.describe();
}

}  // namespace
}  // namespace tvx::peers
