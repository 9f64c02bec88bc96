// baresip, a real user agent, as the far end of our calls: it answers our call by itself,
// and calls us when told so on its control connection. The deciphering relay in front of it
// puts itself in place of the addresses on each side.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "tests/peers/agent_fixture.h"
#include "tools/sip_relay/relay.h"

namespace tvx::peers {
namespace {

// Two seconds of a 440 Hz tone, 8 kHz mono 16-bit PCM: baresip's audio source.
void write_tone_wav(const std::filesystem::path& path) {
  // The header that follows is the 44-byte RIFF form. Its RIFF size counts the 36 header bytes
  // after that field plus the data: 36 + 16000 * 2 = 32036.
  constexpr uint32_t kRate = 8000;
  constexpr uint32_t kSamples = 2 * kRate;
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out << "RIFF";
  u32(36 + kSamples * 2);
  out << "WAVEfmt ";
  // The fmt chunk is 16 bytes: format 1 (PCM), 1 channel, the rate, a byte rate of 8000 * 2 =
  // 16000, a block align of 2 and 16 bits per sample.
  u32(16);
  u16(1);
  u16(1);
  u32(kRate);
  u32(kRate * 2);
  u16(2);
  u16(16);
  out << "data";
  u32(kSamples * 2);
  for (uint32_t i = 0; i < kSamples; ++i) {
    // The amplitude is 8000 of the 16-bit range. The value is cast to int16 first, so negative
    // samples keep their two's-complement bits in the uint16 that gets written.
    u16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / kRate))));
  }
}

// Adds a running baresip, with its own config folder in the scratch directory, to the agent
// fixture. The tests put a relay between it and our agent.
class Baresip : public AgentTest {
 protected:
  void SetUp() override {
    AgentTest::SetUp();
    if (IsSkipped()) return;
    if (std::string reason = missing("baresip", baresip_path()); !reason.empty()) GTEST_SKIP() << reason;
    auto dir = scratch_.path() / "baresip";
    std::filesystem::create_directory(dir);
    write_tone_wav(dir / "tone.wav");
    // A port found free may be taken by a test running in parallel: then start again.
    for (int attempt = 1;; ++attempt) {
      if (start_baresip(dir)) return;
      // A fatal assertion in SetUp ends it, so after the fourth failed start the test stops with
      // baresip's output attached.
      ASSERT_LT(attempt, 5) << baresip_->describe();
    }
  }

  // Picks fresh ports on each try and writes the config and accounts files. The start counts as
  // good only if baresip prints its ready line and is still running 200 ms later, so an exit just
  // after the ready line also counts as a failed start.
  bool start_baresip(const std::filesystem::path& dir) {
    port_ = free_udp_port();
    control_port_ = free_udp_port();
    // The rtp_ports range below spans rtp through rtp + 19, twenty ports.
    uint16_t rtp = free_udp_port(20);
    std::string address = "127.0.0.1:" + std::to_string(port_);
    // Headless: no stdio (needs a terminal), no stun, turn or ice; no playout device.
    // net_interface 127.0.0.1 gives its media an address where loopback is the only
    // interface; naming the interface ("lo") instead stops baresip from starting.
    std::ofstream(dir / "config") << "poll_method epoll\n"
                                  << "net_interface 127.0.0.1\n"
                                  << "sip_listen " << address << "\n"
                                  << "audio_player aubridge,sink\n"
                                  << "audio_alert aubridge,sink\n"
                                  << "audio_source aufile," << (dir / "tone.wav").string() << "\n"
                                  << "rtp_ports " << rtp << "-" << rtp + 19 << "\n"
                                  << "module_path /usr/lib/baresip/modules\n"
                                  << "module g711.so\nmodule aubridge.so\nmodule aufile.so\n"
                                  << "module_app account.so\nmodule_app menu.so\n"
                                  << "module_app ctrl_tcp.so\nctrl_tcp_listen 127.0.0.1:" << control_port_ << "\n";
    // A single account, bob, at the listen address: regint=0, answermode=auto, and PCMU as its
    // only audio codec.
    std::ofstream(dir / "accounts") << "<sip:bob@" << address << ">;regint=0;answermode=auto;audio_codecs=pcmu\n";
    baresip_ = std::make_unique<ChildProcess>();
    return baresip_->start({baresip_path(), "-f", dir.string()}) &&
           baresip_->wait_for_line("baresip is ready", 10000ms).has_value() && !baresip_->wait_exit(200ms);
  }

  // Sends one command on baresip's control connection (JSON in a netstring).
  bool control(const std::string& command, const std::string& params) {
    // The connection is opened on the first command and kept open, because wait_for_event reads
    // baresip's events from the same socket.
    if (control_fd_ < 0) {
      control_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address = *tools::parse_ipv4_endpoint("127.0.0.1:" + std::to_string(control_port_));
      if (::connect(control_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
    }
    // params is pasted in unescaped, so it must hold no quote or backslash.
    std::string json = R"({"command":")" + command + R"(","params":")" + params + R"(","token":"t1"})";
    // A netstring is length, colon, payload, comma. For the hangup command with empty params the
    // JSON is 45 bytes, sent as "45:{...},".
    std::string netstring = std::to_string(json.size()) + ":" + json + ",";
    // MSG_NOSIGNAL turns a closed connection into a send error instead of a SIGPIPE to the test
    // process. A short send counts as failure.
    return ::send(control_fd_, netstring.data(), netstring.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(netstring.size());
  }

  // Reads baresip's control connection until text arrives; false on timeout.
  bool wait_for_event(const std::string& text, Millis timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // Text already buffered by an earlier call is matched before reading again, so events that
    // arrived together are not lost.
    while (events_.find(text) == std::string::npos) {
      auto left = std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now());
      pollfd fd{control_fd_, POLLIN, 0};
      // The poll waits no longer than the time left. A spent deadline, a poll timeout or a poll
      // error all end the wait with false.
      if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) return false;
      char chunk[4096];
      ssize_t got = ::recv(control_fd_, chunk, sizeof chunk, 0);
      // recv returns 0 when baresip has closed the connection.
      if (got <= 0) return false;
      events_.append(chunk, static_cast<size_t>(got));
    }
    // Drops everything up to and including the match but keeps what follows. A second wait for the
    // same text therefore needs a new event.
    events_.erase(0, events_.find(text) + text.size());
    return true;
  }

  // Only the socket is closed here; baresip itself goes with baresip_ when the fixture is
  // destroyed.
  void TearDown() override {
    if (control_fd_ >= 0) ::close(control_fd_);
  }

  uint16_t port_ = 0;
  uint16_t control_port_ = 0;
  int control_fd_ = -1;
  std::string events_;
  std::unique_ptr<ChildProcess> baresip_;
};

// The agent calls bob at the relay's port. The relay forwards to baresip's port and translates
// addresses in both directions.
TEST_F(Baresip, AnswersOurCallAndWeHangUp) {
  tools::RelayConfig config;
  config.peer = *tools::parse_ipv4_endpoint("127.0.0.1:" + std::to_string(port_));
  config.translate_addresses = true;
  // Setting TVX_RELAY_TRACE in the environment turns on the relay's trace.
  config.trace = std::getenv("TVX_RELAY_TRACE") != nullptr;
  tools::Relay relay(config);
  relay.start_thread();

  Agent agent;
  start_agent(agent, {"--codec", "PCMU=255"});
  int acc = local_account(agent);
  auto placed = agent.command("call sip:bob@127.0.0.1:" + std::to_string(relay.port()) + " " + std::to_string(acc), "CALL");
  ASSERT_EQ(field(placed, 2), 0) << agent.describe();
  std::string call = std::to_string(field(placed, 1).value_or(-1));
  ASSERT_TRUE(agent.wait_for("^STATE " + call + " 5 200 ", 10000ms)) << agent.describe() << baresip_->describe();
  EXPECT_TRUE(agent.wait_for("^MEDIA " + call + " 1$", 5000ms)) << agent.describe();
  // "established" is matched as a regex anywhere in a line of baresip's stdout.
  EXPECT_TRUE(baresip_->wait_for_line("established", 5000ms)) << baresip_->describe();
  std::this_thread::sleep_for(1000ms);  // audio both ways
  EXPECT_EQ(field(agent.command("hangup " + call, "OK"), 2), 0);
  EXPECT_TRUE(agent.wait_for("^STATE " + call + " 6 ", 10000ms)) << agent.describe();
  // The regex alternation accepts either word as the sign that baresip ended the call.
  EXPECT_TRUE(baresip_->wait_for_line("closed|terminated", 5000ms)) << baresip_->describe();
  EXPECT_TRUE(agent.quit()) << agent.describe();
}

// The reverse direction: baresip dials the relay, and our agent answers by itself.
TEST_F(Baresip, CallsUsAndHangsUp) {
  Agent agent;
  start_agent(agent, {"--auto-answer", "180,200"});
  local_account(agent);
  tools::RelayConfig config;
  config.peer = *tools::parse_ipv4_endpoint("127.0.0.1:" + std::to_string(port_));
  // our_side is set to the agent's SIP port, while peer is still baresip's port.
  config.our_side = *tools::parse_ipv4_endpoint("127.0.0.1:" + std::to_string(agent.sip_port()));
  config.translate_addresses = true;
  config.trace = std::getenv("TVX_RELAY_TRACE") != nullptr;
  tools::Relay relay(config);
  relay.start_thread();

  // baresip dials over its control connection; the relay's port stands in for our agent.
  ASSERT_TRUE(control("dial", "sip:alice@127.0.0.1:" + std::to_string(relay.port()))) << baresip_->describe();
  auto incoming = agent.wait_for("^INCOMING ", 10000ms);
  ASSERT_TRUE(incoming.has_value()) << agent.describe() << baresip_->describe();
  std::string call = std::to_string(field(incoming, 1).value_or(-1));
  ASSERT_TRUE(agent.wait_for("^STATE " + call + " 5 200 ", 10000ms)) << agent.describe();
  EXPECT_TRUE(agent.wait_for("^MEDIA " + call + " 1$", 5000ms)) << agent.describe();
  // baresip reports call events as JSON on the control connection, not as a stdout line.
  EXPECT_TRUE(wait_for_event("CALL_ESTABLISHED", 5000ms)) << events_ << baresip_->describe();
  std::this_thread::sleep_for(500ms);  // audio both ways
  // Sent with empty params, this makes the JSON "params" value an empty string.
  ASSERT_TRUE(control("hangup", ""));
  EXPECT_TRUE(agent.wait_for("^STATE " + call + " 6 ", 10000ms)) << agent.describe() << baresip_->describe();
  EXPECT_TRUE(wait_for_event("CALL_CLOSED", 5000ms)) << events_;
  EXPECT_TRUE(agent.quit()) << agent.describe();
}

}  // namespace
}  // namespace tvx::peers
