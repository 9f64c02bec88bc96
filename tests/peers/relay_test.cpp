// The relay between raw sockets: "our side" sends the cipher's wire form as our stack does,
// "the peer" is plain.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "tests/peers/peer_env.h"
#include "tools/sip_relay/relay.h"

namespace tvx::peers {
namespace {

// Tests of tools::Relay with two loopback UdpSockets: our_ plays our stack and sends the cipher's
// wire form, peer_ plays the plain SIP peer, and start() points the relay at peer_ before running
// it on its own thread. Each test sends to the relay's port and checks what arrives at the other
// socket and the relay's dropped counter. Two further tests cover endpoint parsing and the relay
// program.
const std::string kOptions =
    "OPTIONS sip:bob@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:1;branch=z9hG4bK1;rport\r\n"
    "From: <sip:a@127.0.0.1>;tag=1\r\nTo: <sip:bob@127.0.0.1>\r\nCall-ID: relay-test\r\nCSeq: 1 OPTIONS\r\n"
    "Content-Length: 0\r\n\r\n";
const std::string kReply = "SIP/2.0 200 OK\r\nCall-ID: relay-test\r\nCSeq: 1 OPTIONS\r\nContent-Length: 0\r\n\r\n";

sockaddr_in loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

class RelayTest : public testing::Test {
 protected:
  void SetUp() override { init_cipher_once(); }

  void start(tools::RelayConfig config) {
    config.peer = loopback(peer_.port());
    relay_ = std::make_unique<tools::Relay>(config);
    relay_->start_thread();
  }

  // "<nothing>" in place of a missing datagram lets EXPECT_EQ print a readable mismatch.
  std::string at_peer(Millis timeout = 2000ms) {
    auto datagram = peer_.receive(timeout);
    return datagram ? datagram->bytes : std::string("<nothing>");
  }
  std::string at(const UdpSocket& socket, Millis timeout = 2000ms) {
    auto datagram = socket.receive(timeout);
    return datagram ? datagram->bytes : std::string("<nothing>");
  }

  UdpSocket our_;
  UdpSocket peer_;
  std::unique_ptr<tools::Relay> relay_;
};

TEST_F(RelayTest, DeciphersOurMessagesAndPassesPlainRepliesBack) {
  start({});
  // Index 0 and the c1 entry both decipher; each reply goes back to our_, the source of the last
  // request.
  for (int32_t index : {0, kC1Index}) {
    our_.send_to(encipher(kOptions, index), relay_->port());
    EXPECT_EQ(at_peer(), kOptions) << "index " << index;
    peer_.send_to(kReply, relay_->port());
    EXPECT_EQ(at(our_), kReply) << "index " << index;
  }
}

TEST_F(RelayTest, PassesUnmarkedDatagramsUnchanged) {
  start({});
  // A bare CRLF keep-alive and a plain request pass byte for byte.
  for (const std::string& plain : {std::string("\r\n"), kOptions}) {
    our_.send_to(plain, relay_->port());
    EXPECT_EQ(at_peer(), plain);
  }
}

TEST_F(RelayTest, DropsWhatItCannotDecipher) {
  start({});
  // This process's table has no entry kUnknownIndex: take a known index's wire form and
  // change its index bytes.
  std::string wire = encipher(kOptions, 0);
  // Byte 13 is the low byte of the index that security_index_of reads from bytes 10 to 13.
  wire[13] = static_cast<char>(kUnknownIndex);
  our_.send_to(wire, relay_->port());
  EXPECT_FALSE(peer_.receive(500ms).has_value());
  // Exactly one drop, and the valid message after it still passes, so a bad datagram does not stop
  // the relay.
  EXPECT_EQ(relay_->counters().dropped.load(), 1u);
  our_.send_to(encipher(kOptions, 0), relay_->port());
  EXPECT_EQ(at_peer(), kOptions);
}

TEST_F(RelayTest, PeerMessagesWaitForOurSideUnlessItIsGiven) {
  start({});
  peer_.send_to(kReply, relay_->port());
  // Before our side has sent anything the relay has no address for it, so the reply is dropped and
  // counted.
  EXPECT_FALSE(our_.receive(300ms).has_value());
  EXPECT_EQ(relay_->counters().dropped.load(), 1u);

  UdpSocket known_peer;
  tools::RelayConfig config;
  // With our_side configured, a request from the peer reaches our_ though our_ never sent first,
  // and it arrives plain.
  config.our_side = loopback(our_.port());
  config.peer = loopback(known_peer.port());
  tools::Relay calling_us(config);
  calling_us.start_thread();
  known_peer.send_to(kOptions, calling_us.port());
  EXPECT_EQ(at(our_), kOptions);
}

TEST_F(RelayTest, OurSideIsTheLatestSource) {
  start({});
  UdpSocket other;
  our_.send_to(encipher(kOptions, 0), relay_->port());
  EXPECT_EQ(at_peer(), kOptions);
  other.send_to(encipher(kOptions, 0), relay_->port());
  EXPECT_EQ(at_peer(), kOptions);
  peer_.send_to(kReply, relay_->port());
  // The reply follows the latest source, other, and our_ gets nothing.
  EXPECT_EQ(at(other), kReply);
  EXPECT_FALSE(our_.receive(300ms).has_value());
}

TEST_F(RelayTest, ReEnciphersWithTheGivenIndex) {
  tools::RelayConfig config;
  // Deciphered messages leave re-enciphered under index 5 (kC1Index) and decipher back to the
  // original.
  config.reencipher_index = kC1Index;
  start(config);
  our_.send_to(encipher(kOptions, 0), relay_->port());
  std::string wire = at_peer();
  ASSERT_TRUE(has_marker(wire));
  EXPECT_EQ(security_index_of(wire), kC1Index);
  EXPECT_EQ(decipher(wire).value_or("<undecipherable>"), kOptions);
  // Keep-alives stay plain.
  our_.send_to("\r\n", relay_->port());
  EXPECT_EQ(at_peer(), "\r\n");
}

TEST_F(RelayTest, TranslatesAddressesBothWays) {
  tools::RelayConfig config;
  config.translate_addresses = true;
  start(config);
  std::string relay = "127.0.0.1:" + std::to_string(relay_->port());
  std::string our = "127.0.0.1:" + std::to_string(our_.port());
  std::string peer = "127.0.0.1:" + std::to_string(peer_.port());
  // We call the relay's address; the peer sees itself called and the relay as the caller.
  our_.send_to(encipher("INVITE sip:b@" + relay + " SIP/2.0\r\nContact: <sip:a@" + our + ">\r\n\r\nv=0 " + our, 0),
               relay_->port());
  // The request URI's relay address becomes the peer's and the Contact's our address becomes the
  // relay's; the body's address is left alone.
  EXPECT_EQ(at_peer(), "INVITE sip:b@" + peer + " SIP/2.0\r\nContact: <sip:a@" + relay + ">\r\n\r\nv=0 " + our);
  peer_.send_to("SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP " + relay + "\r\nContact: <sip:b@" + peer + ">\r\n\r\n",
                relay_->port());
  // On the way back the Via's relay address becomes our_'s and the peer's Contact becomes the
  // relay's.
  EXPECT_EQ(at(our_), "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP " + our + "\r\nContact: <sip:b@" + relay + ">\r\n\r\n");
}

TEST(RelayEndpoint, ParsesHostAndPort) {
  EXPECT_TRUE(tools::parse_ipv4_endpoint("127.0.0.1:5060").has_value());
  // Rejected: no port, an empty port, port 0, a port above 65535, a host name, and trailing
  // non-digits.
  for (const char* bad : {"127.0.0.1", "127.0.0.1:", "127.0.0.1:0", "127.0.0.1:65536", "host:5060", "1.2.3.4:5x"}) {
    EXPECT_FALSE(tools::parse_ipv4_endpoint(bad).has_value()) << bad;
  }
  EXPECT_EQ(tools::endpoint_text(*tools::parse_ipv4_endpoint("127.0.0.1:5060")), "127.0.0.1:5060");
}

TEST(RelayProgram, PrintsItsPortAndStopsOnSigterm) {
  ChildProcess relay;
  ASSERT_TRUE(relay.start({relay_path(), "--peer", "127.0.0.1:9"}));
  auto line = relay.wait_for_line("^LISTEN [0-9]+$", 5000ms);
  ASSERT_TRUE(line.has_value()) << relay.describe();
  relay.stop();
  // 0 means the program handled SIGTERM itself; death by the signal would give 128 + 15 = 143.
  EXPECT_EQ(relay.wait_exit(1000ms), 0);
}

}  // namespace
}  // namespace tvx::peers
