// What a peer sees of the cipher on the wire, with a raw UDP socket as the peer: replies
// enciphered with index 0, configured indexes accepted, unknown ones dropped unanswered,
// keep-alives plain, retransmissions byte-identical, a re-sent request enciphered anew.
#include <gtest/gtest.h>

#include "tests/peers/agent_fixture.h"
#include "tests/peers/sip_text.h"

namespace tvx::peers {
namespace {

class WireTest : public AgentTest {
 protected:
  void SetUp() override {
    AgentTest::SetUp();
    if (IsSkipped()) return;
    start_agent(agent_);
  }

  // The next datagram from the agent, deciphered; the raw bytes in *wire.
  std::optional<std::string> receive_plain(Millis timeout, std::string* wire = nullptr) {
    auto datagram = peer_.receive(timeout);
    if (!datagram) return std::nullopt;
    if (wire != nullptr) *wire = datagram->bytes;
    EXPECT_TRUE(has_marker(datagram->bytes)) << "sent in the clear: " << datagram->bytes;
    EXPECT_EQ(security_index_of(datagram->bytes), 0);
    return decipher(datagram->bytes);
  }

  Agent agent_;
  UdpSocket peer_;
};

struct SentForm {
  const char* name;
  std::string (*wrap)(const std::string& plain);
};

void PrintTo(const SentForm& form, std::ostream* out) { *out << form.name; }

class RequestForms : public WireTest, public testing::WithParamInterface<SentForm> {};

// Each form of an incoming request is answered 200, enciphered with index 0.
TEST_P(RequestForms, AreAnsweredEncipheredWithIndexZero) {
  std::string call_id = std::string("form-") + GetParam().name;
  peer_.send_to(GetParam().wrap(make_options(agent_.sip_port(), peer_.port(), call_id)), agent_.sip_port());
  std::string wire;
  auto reply = receive_plain(3000ms, &wire);
  ASSERT_TRUE(reply.has_value()) << agent_.describe();
  EXPECT_EQ(start_line(*reply).substr(0, 11), "SIP/2.0 200") << *reply;
  EXPECT_EQ(header_value(*reply, "Call-ID"), call_id);
  EXPECT_EQ(wire.size(), reply->size() + 14);
}

INSTANTIATE_TEST_SUITE_P(
    Wire, RequestForms,
    testing::Values(SentForm{"plain", [](const std::string& text) { return text; }},
                    SentForm{"index0", [](const std::string& text) { return encipher(text, 0); }},
                    SentForm{"c1_entry", [](const std::string& text) { return encipher(text, kC1Index); }},
                    SentForm{"after_crlf", [](const std::string& text) { return "\r\n\r\n" + encipher(text, 0); }}),
    [](const testing::TestParamInfo<SentForm>& param_info) { return param_info.param.name; });

TEST_F(WireTest, UnknownIndexIsDroppedWithoutAnswer) {
  // Neither this process nor the agent has entry kUnknownIndex: take an index-0 wire form
  // and change its index.
  std::string wire = encipher(make_options(agent_.sip_port(), peer_.port(), "unknown-index"), 0);
  wire[13] = static_cast<char>(kUnknownIndex);
  peer_.send_to(wire, agent_.sip_port());
  EXPECT_FALSE(peer_.receive(2000ms).has_value());
  // A bare CRLF is a keep-alive: skipped, unanswered.
  peer_.send_to("\r\n\r\n", agent_.sip_port());
  EXPECT_FALSE(peer_.receive(1000ms).has_value());
  // The agent is still there and answers a known index.
  peer_.send_to(encipher(make_options(agent_.sip_port(), peer_.port(), "after-unknown"), 0), agent_.sip_port());
  auto reply = receive_plain(3000ms);
  ASSERT_TRUE(reply.has_value()) << agent_.describe();
  EXPECT_EQ(header_value(*reply, "Call-ID"), "after-unknown");
}

// The reply to an OPTIONS echoes its Call-ID once, so a longer Call-ID makes a reply longer
// by as many bytes: replies printed at 1985 bytes still leave (as 1999-byte datagrams),
// at 1986 bytes nothing leaves.
TEST_F(WireTest, LongestReplyIs1985BytesPrinted) {
  auto reply_length = [&](const std::string& call_id) -> std::optional<size_t> {
    peer_.send_to(make_options(agent_.sip_port(), peer_.port(), call_id), agent_.sip_port());
    std::string wire;
    auto reply = receive_plain(2000ms, &wire);
    if (!reply) return std::nullopt;
    EXPECT_EQ(header_value(*reply, "Call-ID"), call_id);
    EXPECT_EQ(wire.size(), reply->size() + 14);
    return reply->size();
  };
  std::string base = "size-";
  auto short_reply = reply_length(base + std::string(100, 'a'));
  ASSERT_TRUE(short_reply.has_value()) << agent_.describe();
  ASSERT_LE(*short_reply, 1985u);
  std::string fitting = base + std::string(100 + 1985 - *short_reply, 'b');
  EXPECT_EQ(reply_length(fitting), 1985u) << agent_.describe();
  EXPECT_EQ(reply_length(fitting + "c"), std::nullopt) << "a 1986-byte reply must not be sent";
  // Still answering afterwards.
  EXPECT_EQ(reply_length(base + std::string(100, 'd')), short_reply);
}

TEST_F(WireTest, RetransmissionsCarryTheFirstBytes) {
  register_at(agent_, peer_.port());
  std::string first, second;
  ASSERT_TRUE(receive_plain(3000ms, &first).has_value()) << agent_.describe();
  // Timer A: the first retransmission comes after about 500 ms.
  ASSERT_TRUE(receive_plain(3000ms, &second).has_value()) << agent_.describe();
  EXPECT_EQ(first, second);
}

TEST_F(WireTest, RequestWithCredentialsIsEncipheredAnew) {
  register_at(agent_, peer_.port());
  std::string first_wire, second_wire;
  auto first = receive_plain(3000ms, &first_wire);
  ASSERT_TRUE(first.has_value()) << agent_.describe();
  ASSERT_EQ(start_line(*first).substr(0, 8), "REGISTER");
  peer_.send_to(make_response(*first, "401 Unauthorized",
                              "WWW-Authenticate: Digest realm=\"tarnvox.test\", nonce=\"n0nce\", algorithm=MD5\r\n"),
                agent_.sip_port());
  std::optional<std::string> second;
  // Skip retransmissions of the first REGISTER that crossed the 401.
  do {
    second = receive_plain(3000ms, &second_wire);
  } while (second && second_wire == first_wire);
  ASSERT_TRUE(second.has_value()) << agent_.describe();
  EXPECT_FALSE(header_value(*second, "Authorization").empty()) << *second;
  EXPECT_EQ(header_value(*second, "Call-ID"), header_value(*first, "Call-ID"));
  EXPECT_NE(header_value(*second, "CSeq"), header_value(*first, "CSeq"));
}

TEST_F(WireTest, KeepAlivesGoOutPlain) {
  int acc = register_at(agent_, peer_.port());
  auto request = receive_plain(3000ms);
  ASSERT_TRUE(request.has_value()) << agent_.describe();
  peer_.send_to(make_response(*request, "200 OK", "Contact: " + header_value(*request, "Contact") + ";expires=60\r\n"),
                agent_.sip_port());
  ASSERT_TRUE(agent_.wait_for("^REG " + std::to_string(acc) + " 200$", 5000ms)) << agent_.describe();
  // One keep-alive every 15 s while registered: a bare CRLF, not in the wire form.
  auto datagram = peer_.receive(20000ms);
  while (datagram && datagram->bytes != "\r\n" && has_marker(datagram->bytes)) datagram = peer_.receive(20000ms);
  ASSERT_TRUE(datagram.has_value()) << agent_.describe();
  EXPECT_EQ(datagram->bytes, "\r\n");
}

}  // namespace
}  // namespace tvx::peers
