// The formats an answer lists under our rules: every shared static payload type in the
// offer's order, a dynamic codec only when nothing was selected before it.
#include "tests/sdp/sdp_test_util.h"

namespace tvx::sdp_test {
namespace {

const std::string kRed = "rtpmap:104 red/8000";
const std::string kEvent = "rtpmap:101 telephone-event/8000";

// Either the formats the answer lists, or the status the negotiation fails with.
struct Outcome {
  std::string formats;
  base::status_t status = 0;
};
Outcome fails(base::status_t status) { return {"", status}; }

struct Case {
  const char* what;
  std::string offered;
  std::vector<std::string> attributes;
  Outcome red_on;
  Outcome red_off;
};

// Answers through the whole negotiator and checks that the answer line is consistent:
// each listed format keeps its rtpmap, nothing else keeps one.
void expect_answer(const Case& c, bool red_on, const Outcome& expected) {
  SCOPED_TRACE(std::string(c.what) + (red_on ? " (red on)" : " (red off)"));
  const sdp::Session offer = parsed(offer_text(c.offered, c.attributes));
  sdp::Session answer;
  media::StreamParams stream;
  const base::status_t st = sdp::create_answer(offer, local_session(red_on), &answer, &stream);
  ASSERT_EQ(st, expected.status);
  if (st != 0) return;
  ASSERT_EQ(answer.media.size(), 1u);
  const sdp::MediaLine& line = answer.media[0];
  EXPECT_EQ(joined(line.formats), expected.formats);
  EXPECT_EQ(line.port, 4000);
  std::size_t rtpmaps = 0;
  for (const sdp::Attribute& a : line.attributes) rtpmaps += a.name == "rtpmap";
  EXPECT_EQ(rtpmaps, line.formats.size());
  for (const std::string& f : line.formats) EXPECT_TRUE(sdp::find_rtpmap(line, f)) << f;
  EXPECT_EQ(sdp::find_fmtp(line, "101").has_value(), expected.formats.find("101") != std::string::npos);
}

class AnswerFormats : public RulesFixture {};

TEST_F(AnswerFormats, ExamplesWithRedOnAndOff) {
  const Case cases[] = {
      {"all shared, ours first", "104 18 8 0 101", {kRed, kEvent}, {"104 18 8 0 101"}, {"18 8 0 101"}},
      {"all static, reversed", "0 8 18 101", {kEvent}, {"0 8 18 101"}, {"0 8 18 101"}},
      {"dynamic after a static", "18 104 101", {kRed, kEvent}, {"18 101"}, {"18 101"}},
      {"red alone", "104 101", {kRed, kEvent}, {"104 101"}, fails(base::kMediaErrSdpNegNoAnswerCodec)},
      {"unknown static skipped", "9 0 101", {kEvent}, {"0 101"}, {"0 101"}},
      {"red under another number", "100 18 101", {"rtpmap:100 red/8000", kEvent}, {"104 18 101"}, {"18 101"}},
  };
  for (const Case& c : cases) {
    expect_answer(c, true, c.red_on);
    expect_answer(c, false, c.red_off);
  }
}

TEST_F(AnswerFormats, EdgeCases) {
  const Case cases[] = {
      {"dynamic codec after a shared static is left out", "0 97 101", {"rtpmap:97 G729/8000", kEvent}, {"0 101"}, {"0 101"}},
      {"dynamic first, then every shared static", "97 0 8 101", {"rtpmap:97 RED/8000", kEvent}, {"104 0 8 101"}, {"0 8 101"}},
      {"only the first matching telephone-event", "0 96 97 98", {"rtpmap:96 telephone-event/16000",
          "rtpmap:97 telephone-event/8000", "rtpmap:98 telephone-event/8000"}, {"0 101"}, {"0 101"}},
      {"static listed twice", "8 8 0 8", {}, {"8 0"}, {"8 0"}},
      {"dynamic and static reach one token", "97 18 101", {"rtpmap:97 G729/8000", kEvent}, {"18 101"}, {"18 101"}},
      {"offered channel 1 matches a line without channels", "97 0", {"rtpmap:97 red/8000/1"}, {"104 0"}, {"0"}},
      {"other channel count does not match", "97", {"rtpmap:97 red/8000/2"},
          fails(base::kMediaErrSdpNegNoAnswerCodec), fails(base::kMediaErrSdpNegNoAnswerCodec)},
      {"other clock rate does not match", "97 8", {"rtpmap:97 red/16000"}, {"8"}, {"8"}},
      {"missing rtpmap fails even after a static", "0 97", {},
          fails(base::kMediaErrSdpMissingRtpmap), fails(base::kMediaErrSdpMissingRtpmap)},
      {"no shared codec", "3 9 101", {kEvent},
          fails(base::kMediaErrSdpNegNoAnswerCodec), fails(base::kMediaErrSdpNegNoAnswerCodec)},
      // The rule would list 101 alone, but no audio could flow: the offer is refused.
      {"telephone-event alone", "96", {"rtpmap:96 telephone-event/8000"},
          fails(base::kMediaErrSdpNegNoAnswerCodec), fails(base::kMediaErrSdpNegNoAnswerCodec)},
      {"telephone-event that matches nothing", "96", {"rtpmap:96 telephone-event/48000"},
          fails(base::kMediaErrSdpNegNoAnswerCodec), fails(base::kMediaErrSdpNegNoAnswerCodec)},
  };
  for (const Case& c : cases) {
    expect_answer(c, true, c.red_on);
    expect_answer(c, false, c.red_off);
  }
}

// Local lines that our own offers never carry: non-numeric formats and G.722.1.
struct LineCase {
  const char* what;
  std::vector<std::string> offered;
  std::vector<sdp::Attribute> offered_attributes;
  std::vector<std::string> local;
  std::vector<sdp::Attribute> local_attributes;
  Outcome expected;
};

TEST_F(AnswerFormats, NonNumericAndBitrateRules) {
  const std::vector<sdp::Attribute> g7221_local = {
      {"rtpmap", "96 G7221/16000"}, {"fmtp", "96 bitrate=32000"},
      {"rtpmap", "97 G7221/16000"}, {"fmtp", "97 bitrate=24000"}};
  const LineCase cases[] = {
      {"exact non-numeric match", {"t38"}, {}, {"0", "t38"}, {}, {"t38"}},
      {"non-numeric differs in case", {"T38"}, {}, {"0", "t38"}, {}, fails(base::kMediaErrSdpNegNoAnswerUnknown)},
      {"only the first non-numeric match", {"t38", "udptl"}, {}, {"udptl", "t38"}, {}, {"t38"}},
      {"unmatched non-numeric then a match", {"x", "t38"}, {}, {"t38"}, {}, {"t38"}},
      {"non-numeric beside a codec", {"0", "t38"}, {}, {"t38", "0"}, {}, {"0 t38"}},
      {"equal bitrate", {"100"}, {{"rtpmap", "100 G7221/16000"}, {"fmtp", "100 bitrate=24000"}}, {"96", "97"},
       g7221_local, {"97"}},
      {"equal bitrate, leading zero", {"100"}, {{"rtpmap", "100 g7221/16000"}, {"fmtp", "100 bitrate=032000"}},
       {"96", "97"}, g7221_local, {"96"}},
      {"different bitrate", {"100"}, {{"rtpmap", "100 G7221/16000"}, {"fmtp", "100 bitrate=48000"}}, {"96", "97"},
       g7221_local, fails(base::kMediaErrSdpNegNoAnswerCodec)},
      {"offer without bitrate", {"100"}, {{"rtpmap", "100 G7221/16000"}}, {"96", "97"}, g7221_local,
       fails(base::kMediaErrSdpNegNoAnswerCodec)},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    sdp::MediaLine offer, local, answer;
    offer.port = 5000;
    offer.formats = c.offered;
    offer.attributes = c.offered_attributes;
    local.port = 4000;
    local.formats = c.local;
    local.attributes = c.local_attributes;
    const base::status_t st = sdp_rules::match_offer(offer, local, &answer);
    ASSERT_EQ(st, c.expected.status);
    if (st == 0) {
      EXPECT_EQ(joined(answer.formats), c.expected.formats);
    }
  }
}

TEST_F(AnswerFormats, SelectionStopsAtTheFormatLimit) {
  sdp::MediaLine offer, local, answer;
  for (unsigned pt = 0; pt < 40; ++pt) {
    offer.formats.push_back(std::to_string(pt));
    local.formats.push_back(std::to_string(pt));
  }
  ASSERT_EQ(sdp_rules::match_offer(offer, local, &answer), 0);
  EXPECT_EQ(answer.formats.size(), sdp::kMaxFormats);
  EXPECT_EQ(answer.formats.front(), "0");
  EXPECT_EQ(answer.formats.back(), "31");
}

TEST_F(AnswerFormats, StackDefaultAnswersOneCodec) {
  sdp::set_format_selector({});
  const sdp::Session offer = parsed(offer_text("0 8 18 101", {kEvent}));
  sdp::Session answer;
  media::StreamParams stream;
  ASSERT_EQ(sdp::create_answer(offer, local_session(true), &answer, &stream), 0);
  EXPECT_EQ(joined(answer.media[0].formats), "0 101");
  EXPECT_EQ(stream.encoding, "PCMU");
}

}  // namespace
}  // namespace tvx::sdp_test
