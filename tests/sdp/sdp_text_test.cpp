// Reading and writing SDP text, and the local SDP of a call.
#include "tests/sdp/sdp_test_util.h"

namespace tvx::sdp_test {
namespace {

// This is a plain TEST without the fixture's rules, so the name and origin user are "-". Codecs
// appear in the order local_codecs lists them, which is falling priority, with telephone-event 101
// and its 0-15 fmtp after them. Static types 8 and 0 still get rtpmap lines, and a=sendrecv comes
// last.
TEST(SdpText, LocalOfferWithRedListsEveryCodecInPriorityOrder) {
  const std::string expected =
      "v=0\r\n"
      "o=- 1234 1 IN IP4 127.0.0.1\r\n"
      "s=-\r\n"
      "c=IN IP4 127.0.0.1\r\n"
      "t=0 0\r\n"
      "m=audio 4000 RTP/AVP 104 18 8 0 101\r\n"
      "a=rtpmap:104 red/8000\r\n"
      "a=rtpmap:18 G729/8000\r\n"
      "a=rtpmap:8 PCMA/8000\r\n"
      "a=rtpmap:0 PCMU/8000\r\n"
      "a=rtpmap:101 telephone-event/8000\r\n"
      "a=fmtp:101 0-15\r\n"
      "a=sendrecv\r\n";
  EXPECT_EQ(sdp::print(local_session(true)), expected);
}

// Only the opus entry has a non-empty fmtp string, so only 111 gets an a=fmtp line. create_local
// appends 101 after the given codecs.
TEST(SdpText, LocalOfferCarriesFmtpOnlyWhenTheCodecHasOne) {
  std::vector<media::CodecInfo> codecs = {{"G722/16000/1", "G722", 9, 8000, 1, "", 1},
                                          {"opus/48000/2", "opus", 111, 48000, 2, "useinbandfec=1", 1}};
  const sdp::Session s = sdp::create_local(codecs, "192.168.1.5", 4002, 7, 8);
  ASSERT_EQ(s.media.size(), 1u);
  EXPECT_EQ(joined(s.media[0].formats), "9 111 101");
  EXPECT_FALSE(sdp::find_fmtp(s.media[0], "9"));
  EXPECT_EQ(sdp::find_fmtp(s.media[0], "111").value_or(""), "useinbandfec=1");
  const auto opus = sdp::find_rtpmap(s.media[0], "111");
  ASSERT_TRUE(opus);
  // The channel count is kept as text ("2"), while the clock rate is parsed to a number.
  EXPECT_EQ(opus->channels, "2");
  EXPECT_EQ(opus->clock_rate, 48000u);
}

// A session-level attribute and a media-level c= line are added so the round trip covers both. The
// final comparison of the printed text catches any field the earlier checks miss.
TEST(SdpText, PrintThenParseGivesTheSameSession) {
  sdp::Session s = local_session(true);
  s.attributes.push_back({"tool", "tarnvox"});
  s.media[0].connection_addr = "127.0.0.2";
  const sdp::Session back = parsed(sdp::print(s));
  EXPECT_EQ(back.session_id, s.session_id);
  EXPECT_EQ(back.session_version, s.session_version);
  EXPECT_EQ(back.origin_addr, s.origin_addr);
  EXPECT_EQ(back.name, s.name);
  EXPECT_EQ(back.connection_addr, s.connection_addr);
  ASSERT_EQ(back.attributes.size(), 1u);
  EXPECT_EQ(back.attributes[0].value, "tarnvox");
  ASSERT_EQ(back.media.size(), 1u);
  EXPECT_EQ(back.media[0].port, 4000);
  EXPECT_EQ(back.media[0].formats, s.media[0].formats);
  EXPECT_EQ(back.media[0].connection_addr, "127.0.0.2");
  ASSERT_EQ(back.media[0].attributes.size(), s.media[0].attributes.size());
  for (std::size_t i = 0; i < s.media[0].attributes.size(); ++i) {
    EXPECT_EQ(back.media[0].attributes[i].name, s.media[0].attributes[i].name);
    EXPECT_EQ(back.media[0].attributes[i].value, s.media[0].attributes[i].value);
  }
  EXPECT_EQ(sdp::print(back), sdp::print(s));
}

TEST(SdpText, ReadsAPeersOfferWithBareLineFeeds) {
  // Lines end in bare LF rather than CRLF, and parse still accepts them. The session-level fmtp
  // and sendonly lines belong to the m= line they follow.
  const sdp::Session s = parsed(
      "v=0\no=bob 2890844526 2890842807 IN IP4 10.47.16.5\ns=Talk\nc=IN IP4 10.47.16.5\nt=0 0\n"
      "m=audio 49170 RTP/AVP 0 97\na=rtpmap:97 iLBC/8000\na=fmtp:97 mode=30\na=sendonly\n");
  EXPECT_EQ(s.session_id, 2890844526u);
  EXPECT_EQ(s.name, "Talk");
  ASSERT_EQ(s.media.size(), 1u);
  EXPECT_EQ(s.media[0].port, 49170);
  EXPECT_EQ(joined(s.media[0].formats), "0 97");
  EXPECT_EQ(sdp::find_fmtp(s.media[0], "97").value_or(""), "mode=30");
  EXPECT_EQ(sdp::line_direction(s, s.media[0]), media::Direction::SendOnly);
}

// Rejected inputs: empty text, text that is not SDP, a port that is not a number, a port above
// 65535, a bare CR within a line, and a NUL inside the s= value.
TEST(SdpText, RejectsWhatIsNotSdp) {
  const std::string bad[] = {
      "",
      "hello world",
      "v=0\r\no=- 1 1 IN IP4 1.2.3.4\r\ns=x\r\nt=0 0\r\nm=audio abc RTP/AVP 0\r\n",
      "v=0\r\no=- 1 1 IN IP4 1.2.3.4\r\ns=x\r\nt=0 0\r\nm=audio 70000 RTP/AVP 0\r\n",
      // A bare CR inside a line once made the parser read past the end of its buffer.
      "v=0\no=r 9 1 N 4 1\rt=9 3\nm=v 0 R\n",
      std::string("v=0\r\no=- 1 1 IN IP4 1.2.3.4\r\ns=x\0y\r\nt=0 0\r\nm=audio 4000 RTP/AVP 0\r\n", 67),
  };
  for (const std::string& text : bad) {
    sdp::Session s;
    EXPECT_EQ(sdp::parse(text, &s), base::kMediaErrSdpInvalid) << text;
  }
}

// 96 and 97 are found through their rtpmap attributes. 98's value has no encoding/clock part, so
// no rtpmap is found for it. Lookups compare whole payload numbers.
TEST(SdpText, RtpmapAndPayloadNumbers) {
  sdp::MediaLine line;
  line.formats = {"96", "97", "98"};
  line.attributes = {{"rtpmap", "96 telephone-event/16000"}, {"rtpmap", "97 red/8000/1"}, {"rtpmap", "98 broken"}};
  EXPECT_EQ(sdp::find_rtpmap(line, "96")->encoding, "telephone-event");
  EXPECT_EQ(sdp::find_rtpmap(line, "96")->clock_rate, 16000u);
  EXPECT_EQ(sdp::find_rtpmap(line, "97")->channels, "1");
  EXPECT_FALSE(sdp::find_rtpmap(line, "98"));
  EXPECT_FALSE(sdp::find_rtpmap(line, "9"));  // "96" must not answer for "9"

  EXPECT_EQ(sdp::payload_number("18"), 18u);
  // Leading digits are read and any trailing characters ignored, so "018x" gives 18. Text that
  // does not start with a digit, and the empty string, give no value.
  EXPECT_EQ(sdp::payload_number("018x"), 18u);
  EXPECT_FALSE(sdp::payload_number("t38"));
  EXPECT_FALSE(sdp::payload_number(""));
  // An overlong number still yields a value, and the expectation only requires that it lies above
  // the 0-127 range of RTP payload types.
  EXPECT_GT(*sdp::payload_number("99999999999999999999"), 127u);
}

}  // namespace
}  // namespace tvx::sdp_test
