// The signalling cipher's seams in the stack: creation, every printed message enciphered
// once, every marked datagram deciphered before parsing, keep-alives plain.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "sipcrypto/sip_crypto.h"
#include "sipcrypto/test_support.h"
#include "sipstack/sipstack.h"
#include "stack/base/log.h"
#include "stack/sip/hooks.h"
#include "stack/sip/sip_endpoint.h"
#include "tests/sip/sip_test_support.h"

namespace tvx::sip::testing {
namespace {

// Collects the stack's log lines for the lifetime of the object.
class LogCapture {
 public:
  // The sink is process-wide and stores each line as "sender|text", which is the form contains()
  // searches. The mutex is needed because the stack can log from its own worker thread while the
  // test reads.
  LogCapture() {
    base::log::set_sink([this](int, std::string_view sender, std::string_view text) {
      std::lock_guard lock(mutex_);
      lines_.push_back(std::string(sender) + "|" + std::string(text));
    });
  }
  // Clearing the sink here stops later tests from calling into a destroyed capture through the
  // captured this.
  ~LogCapture() { base::log::set_sink(nullptr); }
  // Returns a copy taken under the lock, so callers can scan the lines without holding the mutex.
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool contains(const std::string& needle) {
    for (const auto& line : lines()) {
      if (line.find(needle) != std::string::npos) return true;
    }
    return false;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// call_id is used for both the Via branch and the Call-ID, so each request is its own transaction.
// The Via names the peer's port, so the answer returns to the peer socket.
std::string options_request(const RawPeer& peer, const std::string& call_id) {
  return "OPTIONS sip:2001@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + std::to_string(peer.port()) +
         ";rport;branch=z9hG4bK" + call_id + "\r\nFrom: <sip:probe@127.0.0.1>;tag=o1\r\nTo: <sip:2001@127.0.0.1>\r\n"
         "Call-ID: " + call_id + "\r\nCSeq: 1 OPTIONS\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
}

// Reads bytes 10 to 13 of an enciphered datagram as a big-endian index. For example, the bytes 00
// 00 00 07 give 7. The datagram must hold at least 14 bytes.
uint32_t security_index_of(const std::string& wire) {
  return static_cast<uint32_t>(static_cast<unsigned char>(wire[10])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(wire[11])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(wire[12])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(wire[13]));
}

UaHarness::Options with_cipher() {
  UaHarness::Options options;
  options.with_cipher = true;
  return options;
}

TEST(CipherSeams, CreationInitialisesTheCipherAndLogsItsResult) {
  LogCapture log;
  // Precondition: no configuration file exists at kConfigPath. Creation still returns 0, but the
  // init line is expected to carry status -1 and the cipher's file-open error.
  ASSERT_FALSE(std::filesystem::exists(sipstack::kConfigPath));
  UaHarness ua(with_cipher());
  ASSERT_EQ(ua.status(), 0);
  EXPECT_TRUE(log.contains("pjsua_core|init corvane crypto return: "));
  EXPECT_TRUE(log.contains("[status=-1]"));
  // The cipher's own lines came while the stack was created, at the start-up level.
  EXPECT_TRUE(log.contains("corvane crypto|open file err"));
}

TEST(CipherSeams, EveryMessageLeavesEncipheredAndRetransmissionsRepeatTheBytes) {
  LogCapture log;
  UaHarness ua(with_cipher());
  ASSERT_EQ(ua.status(), 0);
  // Short timers make the first retransmission of REGISTER arrive soon, so the second datagram is
  // that retransmission.
  ua.set_timers(100ms, 400ms, 500ms);
  RawPeer registrar;
  int acc = -1;
  ASSERT_EQ(ua.add_account("3001", registrar.port(), "pw", 60, &acc), 0);
  auto first = registrar.receive();
  auto again = registrar.receive();
  ASSERT_TRUE(first && again);
  ASSERT_TRUE(has_marker(first->bytes));
  // Messages the stack sends itself use index 0.
  EXPECT_EQ(security_index_of(first->bytes), 0u);
  EXPECT_EQ(again->bytes, first->bytes);  // no cipher work again, the very same bytes
  const std::string plain = decipher(first->bytes);
  // Enciphering adds exactly 14 bytes of header, so the plain length is the wire length minus 14.
  EXPECT_EQ(plain.size() + 14, first->bytes.size());
  EXPECT_EQ(first_line(plain).substr(0, 9), "REGISTER ");
  // The TX line counts the wire bytes.
  EXPECT_TRUE(log.contains("TX " + std::to_string(first->bytes.size()) + " bytes Request msg REGISTER/cseq=1 to UDP 127.0.0.1:" +
                           std::to_string(registrar.port()) + ":"));

  // With credentials the request is printed and enciphered anew.
  registrar.send(response_to(plain, 401, "Unauthorized", "r", "WWW-Authenticate: Digest realm=\"x\", nonce=\"n\"\r\n"),
                 ua.sip_port());
  // Retransmissions of the first REGISTER can still be in flight, so they are skipped until
  // different bytes arrive.
  std::optional<Datagram> second;
  while ((second = registrar.receive()) && second->bytes == first->bytes) {
  }
  ASSERT_TRUE(second);
  ASSERT_TRUE(has_marker(second->bytes));
  const std::string second_plain = decipher(second->bytes);
  // CSeq 2 shows that this is a newly printed request, not a retransmission of the first one.
  EXPECT_EQ(header(second_plain, "CSeq"), "2 REGISTER");
  EXPECT_FALSE(header(second_plain, "Authorization").empty());
}

TEST(CipherSeams, KeepAlivesLeavePlain) {
  UaHarness ua(with_cipher());
  ASSERT_EQ(ua.status(), 0);
  RawPeer registrar;
  int acc = -1;
  ASSERT_EQ(ua.add_account("3002", registrar.port(), "pw", 120, &acc), 0);
  auto request = registrar.receive_sip();
  ASSERT_TRUE(request);
  registrar.send(response_to(*request, 200, "OK", "r", "Expires: 120\r\n"), ua.sip_port());
  ASSERT_TRUE(ua.wait_reg(acc));
  // The registration lasts 120 s. The first datagram after the 200 OK must be the bare CR LF
  // keep-alive, sent plain, no earlier than 14 s later. The 17 s receive timeout bounds the wait.
  const auto start = std::chrono::steady_clock::now();
  auto keep_alive = registrar.receive(17000ms);
  ASSERT_TRUE(keep_alive);
  EXPECT_EQ(keep_alive->bytes, "\r\n");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 14s);
}

TEST(CipherSeams, PlainAndMarkedRequestsAreAnsweredEnciphered) {
  LogCapture log;
  UaHarness ua(with_cipher());
  ASSERT_EQ(ua.status(), 0);
  RawPeer peer;
  struct Case {
    const char* name;
    std::string datagram;
  };
  const std::string plain = options_request(peer, "plain-1");
  const std::string marked = options_request(peer, "marked-1");
  const std::string after_crlf = options_request(peer, "crlf-1");
  // The three inputs are a plain request, an enciphered request, and an enciphered request behind
  // two CR LF pairs. Every answer must come back enciphered with index 0.
  const Case cases[] = {
      {"plain", plain},
      {"marked with index 0", encipher(marked, 0)},
      {"marked behind CR LF", "\r\n\r\n" + encipher(after_crlf, 0)},
  };
  for (const Case& c : cases) {
    peer.send(c.datagram, ua.sip_port());
    auto answer = peer.receive();
    ASSERT_TRUE(answer) << c.name;
    ASSERT_TRUE(has_marker(answer->bytes)) << c.name;
    EXPECT_EQ(security_index_of(answer->bytes), 0u);
    EXPECT_EQ(first_line(decipher(answer->bytes)), "SIP/2.0 200 OK") << c.name;
  }
  // The RX line counts the received bytes and shows the plain text.
  const std::string marked_wire = encipher(marked, 0);
  // The byte count is the enciphered wire size, while the logged text is the deciphered request.
  EXPECT_TRUE(log.contains("RX " + std::to_string(marked_wire.size()) + " bytes Request msg OPTIONS/cseq=1 from UDP 127.0.0.1:" +
                           std::to_string(peer.port()) + ":\nOPTIONS sip:2001@127.0.0.1 SIP/2.0"));
}

TEST(CipherSeams, UnknownIndexAndBareLineEndsGetNoAnswer) {
  LogCapture log;
  UaHarness ua(with_cipher());
  ASSERT_EQ(ua.status(), 0);
  RawPeer peer;
  std::string unknown = encipher(options_request(peer, "unknown-1"), 0);
  // Only the low byte of the big-endian index at bytes 10 to 13 is changed, so the index becomes
  // 9.
  unknown[13] = 9;  // security index 9: no entry holds it
  peer.send(unknown, ua.sip_port());
  // A datagram made only of 40 LF bytes, with no request in it.
  peer.send(std::string(40, '\n'), ua.sip_port());
  // Neither datagram may produce any response within 800 ms.
  EXPECT_FALSE(peer.receive(800ms));
  // Only the unknown-index packet is checked for an error line, and its size is the enciphered
  // length.
  EXPECT_TRUE(log.contains("Error processing " + std::to_string(unknown.size()) + " bytes packet"));
  // The stack still answers afterwards.
  peer.send(options_request(peer, "after-1"), ua.sip_port());
  EXPECT_TRUE(peer.receive());
}

TEST(CipherSeams, ConfiguredEntryDeciphersItsIndex) {
  // The configuration file is read from the working directory: give this test its own.
  const auto previous = std::filesystem::current_path();
  // mkdtemp replaces the XXXXXX in place, so pattern then names the new directory, which becomes
  // the working directory.
  char pattern[] = "/tmp/tvx-sip-conf-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::filesystem::current_path(pattern);
  {
    // The file must exist before the harness is created, because the cipher reads it during
    // creation.
    std::ofstream conf("zavuvu_crypto.conf");
    conf << "# test entries\n7 c1 k3y5ecret\n";
  }
  {
    LogCapture log;
    UaHarness ua(with_cipher());
    ASSERT_EQ(ua.status(), 0);
    EXPECT_TRUE(log.contains("init corvane crypto return: ") && log.contains("[status=0]"));
    RawPeer peer;
    peer.send(encipher(options_request(peer, "conf-1"), 7), ua.sip_port());
    auto answer = peer.receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ(security_index_of(answer->bytes), 0u);  // answers always use entry 0
    EXPECT_EQ(first_line(decipher(answer->bytes)), "SIP/2.0 200 OK");
  }
  // The old directory is restored and the temporary one removed. Then the cipher is reset and
  // initialised again with no file, so that entry 7 does not leak into later tests.
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(pattern);
  sipcrypto::sip_crypto_reset_for_tests();
  sipcrypto::sip_crypto_init(nullptr);
}

// The size limit of the send buffer, on the SIP endpoint itself.
class PrintLimit : public ::testing::Test {
 protected:
  // The hooks are cleared and then installed, so each test starts from the same cipher seam. The
  // transport opens on port 0, letting the system choose the port.
  void SetUp() override {
    sip::hooks::clear();
    sipstack::install();
    sipcrypto::sip_crypto_init(nullptr);
    ASSERT_EQ(endpoint.open_transport(0), 0);
  }
  void TearDown() override { sip::hooks::clear(); }

  // An OPTIONS request whose printed text has exactly size bytes.
  Message request_of_size(size_t size) {
    // Builds, measures the printed text and corrects the pad by the difference. For example, 400
    // bytes against a target of 1985 turns pad 10 into 1595. After three attempts it returns
    // build(pad) unmeasured, and send() checks the size.
    size_t pad = 10;
    for (int attempt = 0; attempt < 3; ++attempt) {
      Message msg = build(pad);
      std::string text;
      msg.print(&text);
      if (text.size() == size) return msg;
      pad = pad + size - text.size();
    }
    return build(pad);
  }

  Message build(size_t pad) {
    Message msg;
    SocketAddress dest;
    resolve("127.0.0.1", peer.port(), &dest);
    Message::make_request("OPTIONS", "sip:probe@127.0.0.1:" + std::to_string(peer.port()), &msg);
    msg.set_via(endpoint.via_for(dest, endpoint.new_branch()));
    msg.set_from("<sip:me@127.0.0.1>;tag=" + endpoint.new_tag());
    msg.set_to("<sip:probe@127.0.0.1>");
    msg.set_call_id(endpoint.new_call_id());
    msg.set_cseq(1, "OPTIONS");
    msg.add_header("X-Pad", std::string(pad, 'p'));
    return msg;
  }

  // Returns the endpoint's status for a request whose printed text has exactly size bytes.
  status_t send(size_t size) {
    Message msg = request_of_size(size);
    std::string text;
    msg.print(&text);
    EXPECT_EQ(text.size(), size);
    SocketAddress dest;
    resolve("127.0.0.1", peer.port(), &dest);
    return endpoint.send_request(std::move(msg), dest, nullptr);
  }

  RawPeer peer;
  Endpoint endpoint;
};

// 1985 printed bytes plus the 14-byte header gives 1999, the largest datagram the buffer accepts.
TEST_F(PrintLimit, PrintedText1985LeavesAs1999Bytes) {
  ASSERT_EQ(send(1985), 0);
  auto datagram = peer.receive();
  ASSERT_TRUE(datagram);
  EXPECT_EQ(datagram->bytes.size(), 1999u);
  EXPECT_TRUE(has_marker(datagram->bytes));
  EXPECT_EQ(decipher(datagram->bytes).size(), 1985u);
}

// 1986 bytes would need 2000 on the wire, so the request is refused before any client transaction
// exists.
TEST_F(PrintLimit, PrintedText1986IsNotSent) {
  EXPECT_EQ(send(1986), base::kSipErrMsgTooLong);
  EXPECT_FALSE(peer.receive(300ms));
  EXPECT_EQ(endpoint.client_transaction_count(), 0u);
}

// With the hooks cleared there is no header, so all 1999 bytes serve the text and 2000 is refused.
TEST_F(PrintLimit, WithoutTheCipherTheWholeBufferServes) {
  sip::hooks::clear();
  ASSERT_EQ(send(1999), 0);
  auto datagram = peer.receive();
  ASSERT_TRUE(datagram);
  EXPECT_EQ(datagram->bytes.size(), 1999u);
  EXPECT_FALSE(has_marker(datagram->bytes));
  EXPECT_EQ(send(2000), base::kSipErrMsgTooLong);
}

}  // namespace
}  // namespace tvx::sip::testing
