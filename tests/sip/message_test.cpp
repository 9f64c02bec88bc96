// oSIP-based message handling, URIs and digest computation.
#include <gtest/gtest.h>

#include "stack/sip/digest.h"
#include "stack/sip/message.h"

namespace tvx::sip {
namespace {

// The request carries two Via headers so tests can tell the top one (with rport) from the one
// below it. Its To has no tag and its Contact has a display name. Its body "v=0\r\n" is five
// bytes, which matches the Content-Length of 5.
constexpr const char* kInvite =
    "INVITE sip:100@127.0.0.1:5070 SIP/2.0\r\n"
    "Via: SIP/2.0/UDP 10.0.0.5:5062;rport;branch=z9hG4bKabc\r\n"
    "Via: SIP/2.0/UDP 10.0.0.9:5060;branch=z9hG4bKdef\r\n"
    "From: \"Front desk\" <sip:205@10.0.0.5>;tag=f1\r\n"
    "To: <sip:100@127.0.0.1>\r\n"
    "Call-ID: cid-1@host\r\n"
    "CSeq: 7 INVITE\r\n"
    "Contact: \"Front desk\" <sip:205@10.0.0.5:5062>\r\n"
    "Expires: 90\r\n"
    "Content-Type: application/sdp\r\n"
    "Content-Length: 5\r\n\r\n"
    "v=0\r\n";

// Checks each accessor against kInvite. The branch must come from the top Via, not the second one.
// to_tag is empty because To has no tag. contact_text keeps the display name, while contact_uri
// drops it and the angle brackets.
TEST(SipMessage, ParsesTheFieldsTheStackReads) {
  Message msg;
  ASSERT_EQ(Message::parse(kInvite, &msg), 0);
  EXPECT_TRUE(msg.is_request());
  EXPECT_EQ(msg.method(), "INVITE");
  EXPECT_EQ(msg.call_id(), "cid-1@host");
  EXPECT_EQ(msg.cseq_number(), 7u);
  EXPECT_EQ(msg.top_via_branch(), "z9hG4bKabc");
  EXPECT_EQ(msg.from_tag(), "f1");
  EXPECT_EQ(msg.to_tag(), "");
  EXPECT_EQ(msg.contact_text(), "\"Front desk\" <sip:205@10.0.0.5:5062>");
  EXPECT_EQ(msg.contact_uri(), "sip:205@10.0.0.5:5062");
  EXPECT_EQ(msg.expires_header(), 90);
  EXPECT_EQ(msg.body(), "v=0\r\n");
  // The summary is expected to join the message kind, the method and the CSeq number, so a change
  // to any accessor above shows up here too.
  EXPECT_EQ(msg.summary(), "Request msg INVITE/cseq=7");
}

// Every text must make parse return nonzero. The cases are empty input, an unparseable start line,
// and two otherwise complete OPTIONS requests that each lack one header (Call-ID, then Via).
TEST(SipMessage, RejectsTextsThatAreNoUsableMessage) {
  const char* const cases[] = {
      "",
      "garbage garbage garbage garbage garbage\r\n\r\n",
      // No Call-ID.
      "OPTIONS sip:a@b SIP/2.0\r\nVia: SIP/2.0/UDP 1.2.3.4;branch=z9hG4bK1\r\nFrom: <sip:x@y>;tag=1\r\n"
      "To: <sip:a@b>\r\nCSeq: 1 OPTIONS\r\n\r\n",
      // No Via.
      "OPTIONS sip:a@b SIP/2.0\r\nFrom: <sip:x@y>;tag=1\r\nTo: <sip:a@b>\r\nCall-ID: 1\r\nCSeq: 1 OPTIONS\r\n\r\n",
  };
  for (const char* text : cases) {
    Message msg;
    // The text is streamed into the failure message so a failing case names itself.
    EXPECT_NE(Message::parse(text, &msg), 0) << text;
  }
}

TEST(SipMessage, ResponseCopiesDialogHeadersAndGoesWhereTheViaSays) {
  Message request;
  ASSERT_EQ(Message::parse(kInvite, &request), 0);
  // The request came from another port than its Via says; rport asks for the real one.
  request.stamp_top_via("10.0.0.5", 40000);
  // Code 180 is expected to get the reason phrase Ringing from make_response.
  Message response = Message::make_response(request, 180);
  // The tag is added after make_response and must appear on the To header copied from the request.
  response.set_to_tag("t9");
  std::string text;
  ASSERT_EQ(response.print(&text), 0);
  // rfind with position 0 checks that the text starts with the status line rather than merely
  // containing it.
  EXPECT_EQ(text.rfind("SIP/2.0 180 Ringing\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("Via: SIP/2.0/UDP 10.0.0.5:5062;rport=40000;branch=z9hG4bKabc;received=10.0.0.5"),
            std::string::npos)
      << text;
  // The lower Via must be copied unchanged, with no rport or received added, because only the top
  // Via was stamped.
  EXPECT_NE(text.find("Via: SIP/2.0/UDP 10.0.0.9:5060;branch=z9hG4bKdef"), std::string::npos);
  EXPECT_NE(text.find("To: <sip:100@127.0.0.1>;tag=t9"), std::string::npos);
  EXPECT_NE(text.find("CSeq: 7 INVITE"), std::string::npos);

  std::string host;
  uint16_t port = 0;
  ASSERT_TRUE(request.response_destination(&host, &port));
  EXPECT_EQ(host, "10.0.0.5");
  EXPECT_EQ(port, 40000);
}

TEST(SipMessage, ResponseWithoutRportGoesToTheReceivedAddressAndViaPort) {
  Message request;
  ASSERT_EQ(Message::parse(
                "OPTIONS sip:a@b SIP/2.0\r\nVia: SIP/2.0/UDP peer.example:5099;branch=z9hG4bK1\r\n"
                "From: <sip:x@y>;tag=1\r\nTo: <sip:a@b>\r\nCall-ID: 1\r\nCSeq: 1 OPTIONS\r\n\r\n",
                &request),
            0);
  // Without rport, the destination takes the host from the stamped address but the port from the
  // Via. So 1234 is ignored and 5099 is used.
  request.stamp_top_via("192.0.2.7", 1234);
  std::string host;
  uint16_t port = 0;
  ASSERT_TRUE(request.response_destination(&host, &port));
  EXPECT_EQ(host, "192.0.2.7");
  EXPECT_EQ(port, 5099);
}

TEST(SipUri, SplitsUserHostAndPort) {
  struct Case {
    const char* uri;
    bool ok;
    const char* user;
    const char* host;
    uint16_t port;
  };
  // A URI without a user gives an empty user and port 0, and parameters after the host are
  // dropped. The sips scheme, other schemes, a port above 65535 (99999) and text with no scheme
  // must all be rejected.
  const Case cases[] = {
      {"sip:1001@192.168.6.1:8060", true, "1001", "192.168.6.1", 8060},
      {"sip:pbx.example", true, "", "pbx.example", 0},
      {"sip:1001@pbx.example;transport=udp", true, "1001", "pbx.example", 0},
      {"sips:1001@host", false, "", "", 0},
      {"http://host/", false, "", "", 0},
      {"sip:1001@host:99999", false, "", "", 0},
      {"not a uri", false, "", "", 0},
  };
  for (const Case& c : cases) {
    std::string user, host;
    // Port starts at 1, so a successful case expecting 0 proves split_sip_uri writes the port even
    // when the URI names none.
    uint16_t port = 1;
    EXPECT_EQ(split_sip_uri(c.uri, &user, &host, &port), c.ok) << c.uri;
    // For rejected URIs only the return value is checked, not what was left in the outputs.
    if (!c.ok) continue;
    EXPECT_EQ(user, c.user) << c.uri;
    EXPECT_EQ(host, c.host) << c.uri;
    EXPECT_EQ(port, c.port) << c.uri;
  }
}

// With qop_auth set, the response hash takes the nonce count 00000001 and cnonce 0a4f113b into
// account. The result is compared with a fixed hex digest.
TEST(Digest, MatchesTheWorkedExampleOfRfc2617) {
  DigestChallenge challenge;
  challenge.realm = "testrealm@host.com";
  challenge.nonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093";
  challenge.qop_auth = true;
  const DigestCredential cred{"*", "Mufasa", "Circle Of Life"};
  EXPECT_EQ(digest_response(challenge, cred, "GET", "/dir/index.html", "00000001", "0a4f113b"),
            "6629fae49393a05397450978507c4ef1");
}

// Without qop_auth the nc and cnonce arguments must be ignored. The response is
// MD5(HA1:nonce:HA2), with HA1 = md5("u:r:p") and HA2 = md5("REGISTER:sip:h") built the same way
// below.
TEST(Digest, WithoutQopUsesTheShortForm) {
  DigestChallenge challenge;
  challenge.realm = "r";
  challenge.nonce = "n";
  const DigestCredential cred{"*", "u", "p"};
  const std::string ha1 = md5_hex("u:r:p");
  const std::string ha2 = md5_hex("REGISTER:sip:h");
  EXPECT_EQ(digest_response(challenge, cred, "REGISTER", "sip:h", "00000001", "c"), md5_hex(ha1 + ":n:" + ha2));
  EXPECT_EQ(md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Digest, ReadsChallengesAndPicksTheCredentialByRealm) {
  Message response;
  ASSERT_EQ(Message::parse("SIP/2.0 407 Proxy Authentication Required\r\n"
                           "Via: SIP/2.0/UDP 1.2.3.4;branch=z9hG4bK1\r\nFrom: <sip:x@y>;tag=1\r\n"
                           "To: <sip:a@b>;tag=2\r\nCall-ID: 1\r\nCSeq: 1 INVITE\r\n"
                           "Proxy-Authenticate: Digest realm=\"pbx\", nonce=\"abc\", qop=\"auth,auth-int\", "
                           "opaque=\"op\", algorithm=MD5\r\n\r\n",
                           &response),
            0);
  DigestChallenge challenge;
  // The challenge comes from Proxy-Authenticate, so proxy is set. qop_auth is set because "auth"
  // is one entry of the list "auth,auth-int".
  ASSERT_TRUE(parse_challenge(response, &challenge));
  EXPECT_TRUE(challenge.proxy);
  EXPECT_TRUE(challenge.qop_auth);
  EXPECT_EQ(challenge.realm, "pbx");
  EXPECT_EQ(challenge.nonce, "abc");
  EXPECT_EQ(challenge.opaque, "op");

  Message request;
  ASSERT_EQ(Message::make_request("INVITE", "sip:100@pbx", &request), 0);
  // The only credential's realm "other" does not match "pbx", so no authorization can be built.
  // Once a "pbx" credential is in the list, that one is chosen and the call succeeds.
  EXPECT_EQ(add_authorization(&request, challenge, {{"other", "u", "p"}}, "cn"), base::kSipErrNoCredential);
  ASSERT_EQ(add_authorization(&request, challenge, {{"other", "u", "p"}, {"pbx", "1001", "secret"}}, "cn"), 0);
  // The remaining headers are set only so print has a complete request; the authorization added
  // above is expected to survive them.
  request.set_via("SIP/2.0/UDP 1.2.3.4;branch=z9hG4bK2");
  request.set_from("<sip:1001@pbx>;tag=1");
  request.set_to("<sip:100@pbx>");
  request.set_call_id("c");
  request.set_cseq(2, "INVITE");
  std::string text;
  ASSERT_EQ(request.print(&text), 0);
  // The expected hash is recomputed with the pbx credential, nonce count 00000001 and the cnonce
  // "cn" given to add_authorization, so a first answer must use count 00000001.
  const std::string expected =
      digest_response(challenge, {"pbx", "1001", "secret"}, "INVITE", "sip:100@pbx", "00000001", "cn");
  // The header name is Proxy-Authorization because the challenge was a proxy one, and opaque must
  // be echoed back unchanged.
  EXPECT_NE(text.find("Proxy-Authorization: Digest username=\"1001\""), std::string::npos) << text;
  EXPECT_NE(text.find("response=\"" + expected + "\""), std::string::npos) << text;
  EXPECT_NE(text.find("opaque=\"op\""), std::string::npos) << text;
}

}  // namespace
}  // namespace tvx::sip
