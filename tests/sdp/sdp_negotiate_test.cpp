// Whole negotiations: session names, declined and held lines, directions, and the stream
// each side ends up with.
#include "tests/sdp/sdp_test_util.h"

namespace tvx::sdp_test {
namespace {

using media::Direction;

// Each test runs with the stack's rules installed by RulesFixture's SetUp. TearDown then puts back
// the "-" session name and an empty format selector, which is what the plain TEST cases in
// sdp_text_test see.
class Negotiation : public RulesFixture {};

// The name is checked in three places: session_name() itself, the printed local offer, and the
// answer. The answer must carry our name even though offer_text names the peer's session "peer
// session".
TEST_F(Negotiation, EverySdpWeWriteIsNamedRtpmedia) {
  EXPECT_EQ(sdp::session_name(), "rtpmedia");
  const sdp::Session offer = local_session(true);
  // Searching with the CRLFs on both sides matches the whole s= line, so a longer name that merely
  // starts with "rtpmedia" would not pass.
  EXPECT_NE(sdp::print(offer).find("\r\ns=rtpmedia\r\n"), std::string::npos);

  sdp::Session answer;
  media::StreamParams stream;
  // local_session(false) leaves red out, so our list is 18, 8 and 0 with events on 101. The offer
  // is PCMU then PCMA.
  ASSERT_EQ(sdp::create_answer(parsed(offer_text("0 8")), local_session(false), &answer, &stream), 0);
  EXPECT_EQ(answer.name, "rtpmedia");  // not the peer's "peer session"
  EXPECT_NE(sdp::print(answer).find("\r\ns=rtpmedia\r\n"), std::string::npos);
}

// The peer numbers red as 100 and telephone-event as 96, while ours are 104 and 101. The media
// line is on port 5004 and has no c= line of its own.
TEST_F(Negotiation, StreamOfAnAnswerUsesThePeersNumbersToSend) {
  const sdp::Session offer = parsed(offer_text(
      "100 18 96", {"rtpmap:100 red/8000", "rtpmap:96 telephone-event/8000", "fmtp:96 0-16"}, 5004));
  sdp::Session answer;
  media::StreamParams stream;
  ASSERT_EQ(sdp::create_answer(offer, local_session(true), &answer, &stream), 0);
  // The answer keeps the offer's order but writes our own numbers for the dynamic types: 100
  // becomes 104 (both are red/8000), 18 stays, and 96 becomes 101. The peer's 0-16 fmtp does not
  // stop 96 from matching our events.
  EXPECT_EQ(joined(answer.media[0].formats), "104 18 101");
  EXPECT_EQ(stream.encoding, "red");
  EXPECT_EQ(stream.clock_rate, 8000u);
  // To send we use the numbers the peer will receive under (100 and 96). To receive we use our own
  // (104 and 101), as written in the answer.
  EXPECT_EQ(stream.tx_pt, 100u);
  EXPECT_EQ(stream.rx_pt, 104u);
  EXPECT_EQ(stream.tx_event_pt, 96);
  EXPECT_EQ(stream.rx_event_pt, 101);
  // The address comes from the session-level c= line because the media line has none. The port
  // comes from the m= line.
  EXPECT_EQ(stream.remote_addr, "10.0.0.2");
  EXPECT_EQ(stream.remote_rtp_port, 5004);
  EXPECT_EQ(stream.direction, Direction::SendRecv);
}

// The c= line is appended after the m= line, so it belongs to the media line and overrides the
// session-level 10.0.0.2. The a=rtpmap line maps the dynamic 97 to G729.
TEST_F(Negotiation, StreamTakesTheFirstSharedCodecAndPrefersTheMediaLineAddress) {
  const std::string text = offer_text("97 18 8") + "c=IN IP4 10.9.9.9\r\na=rtpmap:97 G729/8000\r\n";
  sdp::Session answer;
  media::StreamParams stream;
  ASSERT_EQ(sdp::create_answer(parsed(text), local_session(true), &answer, &stream), 0);
  // The answer lists only 18 and 8. Offered 97 is G729, which we carry as 18 and which the offer
  // also lists, so no third entry appears. No 101 appears because no telephone-event was offered.
  EXPECT_EQ(joined(answer.media[0].formats), "18 8");
  EXPECT_EQ(stream.encoding, "G729");
  // G729 wins because the offer lists it first (as 97). The peer's number is used to send and our
  // 18 to receive. With no events offered, tx_event_pt is -1.
  EXPECT_EQ(stream.tx_pt, 97u);
  EXPECT_EQ(stream.rx_pt, 18u);
  EXPECT_EQ(stream.tx_event_pt, -1);
  EXPECT_EQ(stream.remote_addr, "10.9.9.9");
}

TEST_F(Negotiation, AnswerDirectionMirrorsTheOffer) {
  struct Row {
    const char* offered;
    const char* answered;
    Direction ours;
    bool held = false;  // the offer's address is 0.0.0.0, the older form of hold
  };
  const Row rows[] = {{"sendonly", "recvonly", Direction::RecvOnly},
                      {"recvonly", "sendonly", Direction::SendOnly},
                      {"inactive", "inactive", Direction::Inactive},
                      {"sendrecv", "sendrecv", Direction::SendRecv},
                      {"sendrecv", "recvonly", Direction::RecvOnly, true},
                      {"sendonly", "recvonly", Direction::RecvOnly, true},
                      {"recvonly", "inactive", Direction::Inactive, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.offered) + (r.held ? " held" : ""));
    std::string text = offer_text("0", {r.offered});
    if (r.held) text.replace(text.find("c=IN IP4 10.0.0.2"), 17, "c=IN IP4 0.0.0.0");
    sdp::Session answer;
    media::StreamParams stream;
    ASSERT_EQ(sdp::create_answer(parsed(text), local_session(true), &answer, &stream), 0);
    // The direction written into the answer's line, as line_direction reads it back, must agree
    // with the stream's direction.
    EXPECT_EQ(sdp::line_direction(answer, answer.media[0]), stream.direction);
    EXPECT_EQ(stream.direction, r.ours);
    // Each attribute equal to r.answered adds one and then, being a direction attribute, subtracts
    // one. Any other direction attribute leaves a -1, so a total of zero means no direction
    // attribute other than r.answered is present.
    int directions = 0;
    for (const sdp::Attribute& a : answer.media[0].attributes) {
      if (a.name == r.answered) ++directions;
      if (a.name == "sendrecv" || a.name == "sendonly" || a.name == "recvonly" || a.name == "inactive") --directions;
    }
    EXPECT_EQ(directions, 0) << "exactly one direction attribute, " << r.answered;
  }
}

// A line offered with port 0 is still answered, and create_answer returns 0. Port 0 is kept and
// the offered formats are echoed unchanged, so the stream has port 0 and is Inactive.
TEST_F(Negotiation, LineOfferedWithPortZeroIsAnsweredWithPortZero) {
  sdp::Session answer;
  media::StreamParams stream;
  ASSERT_EQ(sdp::create_answer(parsed(offer_text("18 0", {}, 0)), local_session(true), &answer, &stream), 0);
  EXPECT_EQ(answer.media[0].port, 0);
  EXPECT_EQ(joined(answer.media[0].formats), "18 0");
  EXPECT_EQ(stream.remote_rtp_port, 0);
  EXPECT_EQ(stream.direction, Direction::Inactive);
}

// The first line offers only 3 and 9, neither of which is in our list (104, 18, 8, 0). It is
// declined with port 0 and its formats echoed. The second line is answered on our port 4000 with 8
// first, so the stream is PCMA toward port 5002.
TEST_F(Negotiation, LineWithoutSharedCodecIsDeclinedAndTheNextOneTaken) {
  std::string text = offer_text("3 9");
  text += "m=audio 5002 RTP/AVP 8 0\r\n";
  sdp::Session answer;
  media::StreamParams stream;
  ASSERT_EQ(sdp::create_answer(parsed(text), local_session(true), &answer, &stream), 0);
  ASSERT_EQ(answer.media.size(), 2u);
  EXPECT_EQ(answer.media[0].port, 0);
  EXPECT_EQ(joined(answer.media[0].formats), "3 9");
  EXPECT_EQ(answer.media[1].port, 4000);
  EXPECT_EQ(joined(answer.media[1].formats), "8 0");
  EXPECT_EQ(stream.encoding, "PCMA");
  EXPECT_EQ(stream.remote_rtp_port, 5002);
}

// The first audio line is answered, and the stream uses its port 5000. Our local session has a
// single audio line, so the second audio line is declined with port 0 even though PCMA is shared.
// The video line is declined as well.
TEST_F(Negotiation, SecondAudioLineIsDeclinedWhenOurOnlyLineIsTaken) {
  std::string text = offer_text("0");
  text += "m=audio 5002 RTP/AVP 8\r\nm=video 5004 RTP/AVP 31\r\n";
  sdp::Session answer;
  media::StreamParams stream;
  ASSERT_EQ(sdp::create_answer(parsed(text), local_session(true), &answer, &stream), 0);
  ASSERT_EQ(answer.media.size(), 3u);
  EXPECT_EQ(answer.media[0].port, 4000);
  EXPECT_EQ(answer.media[1].port, 0);
  EXPECT_EQ(answer.media[2].port, 0);
  EXPECT_EQ(answer.media[2].media, "video");
  EXPECT_EQ(stream.remote_rtp_port, 5000);
}

// When no line can be answered, create_answer returns the status of the last line it examined. In
// the third row, line one fails for having no shared codec, but line two's 97 has no rtpmap, so
// kMediaErrSdpMissingRtpmap is what comes back.
TEST_F(Negotiation, FailureOfEveryLineGivesTheLastLinesStatus) {
  struct Row {
    std::string text;
    base::status_t status;
  };
  std::string video_only = offer_text("0");
  // 7 is the length of "m=audio", so the one line becomes a video line carrying PCMU, which our
  // audio-only local session cannot take.
  video_only.replace(video_only.find("m=audio"), 7, "m=video");
  const Row rows[] = {
      {offer_text("3 9"), base::kMediaErrSdpNegNoAnswerCodec},
      {offer_text("104", {"rtpmap:104 red/8000"}), base::kMediaErrSdpNegNoAnswerCodec},
      {offer_text("3") + "m=audio 5002 RTP/AVP 97\r\n", base::kMediaErrSdpMissingRtpmap},
      {video_only, base::kMediaErrSdpNegNoAnswerCodec},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    sdp::Session answer;
    media::StreamParams stream;
    EXPECT_EQ(sdp::create_answer(parsed(r.text), local_session(false), &answer, &stream), r.status);
  }
}

// process_answer reads a peer's answer to our offer, local_session(true), which offers 104 18 8 0
// 101. Each row gives the expected status and, when that status is 0, the stream fields.
TEST_F(Negotiation, AnswerToOurOfferGivesTheStream) {
  struct Row {
    const char* what;
    std::string answer;
    base::status_t status;
    std::string encoding;
    unsigned tx_pt, rx_pt;
    int tx_event_pt;
    Direction direction;
  };
  const std::string te = "rtpmap:101 telephone-event/8000";
  // text is taken by value, so each row edits its own copy. Only the session c= line is swapped,
  // since the o= line does not start with "c=".
  auto connected_to = [](std::string text, const std::string& connection) {
    return text.replace(text.find("c=IN IP4 10.0.0.2"), 17, connection);
  };
  const Row rows[] = {
      {"plain G729", offer_text("18 101", {te}), 0, "G729", 18, 18, 101, Direction::SendRecv},
      {"red under their number", offer_text("100 0 96", {"rtpmap:100 red/8000", "rtpmap:96 telephone-event/8000"}),
       0, "red", 100, 104, 96, Direction::SendRecv},
      {"codec we never offered comes first", offer_text("9 8"), 0, "PCMA", 8, 8, -1, Direction::SendRecv},
      {"they only send", offer_text("0", {"sendonly"}), 0, "PCMU", 0, 0, -1, Direction::RecvOnly},
      {"nothing we offered", offer_text("9 3"), base::kMediaErrSdpNegNoAnswerCodec, "", 0, 0, -1, Direction::SendRecv},
      {"line refused", offer_text("0", {}, 0), base::kMediaErrSdpNegNoAnswerCodec, "", 0, 0, -1, Direction::SendRecv},
      {"held with 0.0.0.0", connected_to(offer_text("0"), "c=IN IP4 0.0.0.0"), 0, "PCMU", 0, 0, -1,
       Direction::RecvOnly},
      {"IPv6 address", connected_to(offer_text("0"), "c=IN IP6 ::1"), base::kMediaErrSdpNoUsableAddress, "", 0, 0, -1,
       Direction::SendRecv},
      {"host name", connected_to(offer_text("0"), "c=IN IP4 pbx.example.net"), base::kMediaErrSdpNoUsableAddress, "",
       0, 0, -1, Direction::SendRecv},
  };
  const sdp::Session ours = local_session(true);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    media::StreamParams stream;
    // ASSERT stops the loop at the first row whose status differs. Rows that expect an error skip
    // the stream checks.
    ASSERT_EQ(sdp::process_answer(ours, parsed(r.answer), &stream), r.status);
    if (r.status != 0) continue;
    EXPECT_EQ(stream.encoding, r.encoding);
    EXPECT_EQ(stream.tx_pt, r.tx_pt);
    EXPECT_EQ(stream.rx_pt, r.rx_pt);
    EXPECT_EQ(stream.tx_event_pt, r.tx_event_pt);
    // Once events are agreed, the receive number is always our own 101, whatever number the peer
    // chose (96 in the red row). Without events both are -1.
    EXPECT_EQ(stream.rx_event_pt, r.tx_event_pt < 0 ? -1 : 101);
    EXPECT_EQ(stream.direction, r.direction);
    const bool held = r.answer.find("c=IN IP4 0.0.0.0") != std::string::npos;
    EXPECT_EQ(stream.remote_addr, held ? "0.0.0.0" : "10.0.0.2");
    EXPECT_EQ(stream.remote_rtp_port, 5000);
  }
}

}  // namespace
}  // namespace tvx::sdp_test
