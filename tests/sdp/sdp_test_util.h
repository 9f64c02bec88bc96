#pragma once
// Building blocks for the SDP tests: our local SDP with and without "red", and offers
// written as SDP text the way a peer would send them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "media/sdp_rules.h"
#include "stack/sip/sdp_negotiator.h"

namespace tvx::sdp_test {

namespace sdp = sip::sdp;

inline std::vector<media::CodecInfo> local_codecs(bool red_on) {
  std::vector<media::CodecInfo> codecs;
  if (red_on) codecs.push_back({"red/8000/1", "red", 104, 8000, 1, "", 255});
  codecs.push_back({"G729/8000/1", "G729", 18, 8000, 1, "", 254});
  codecs.push_back({"PCMA/8000/1", "PCMA", 8, 8000, 1, "", 253});
  codecs.push_back({"PCMU/8000/1", "PCMU", 0, 8000, 1, "", 252});
  return codecs;
}

inline sdp::Session local_session(bool red_on) {
  return sdp::create_local(local_codecs(red_on), "127.0.0.1", 4000, 1234, 1);
}

// An offer of one audio line; attributes are given as "rtpmap:100 red/8000" and so on.
inline std::string offer_text(const std::string& formats, const std::vector<std::string>& attributes = {},
                              int port = 5000) {
  std::string text =
      "v=0\r\no=peer 99 1 IN IP4 10.0.0.2\r\ns=peer session\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n"
      "m=audio " + std::to_string(port) + " RTP/AVP " + formats + "\r\n";
  for (const std::string& a : attributes) text += "a=" + a + "\r\n";
  return text;
}

inline sdp::Session parsed(const std::string& text) {
  sdp::Session s;
  EXPECT_EQ(sdp::parse(text, &s), 0) << text;
  return s;
}

inline std::string joined(const std::vector<std::string>& formats) {
  std::string out;
  for (const std::string& f : formats) out += (out.empty() ? "" : " ") + f;
  return out;
}

inline std::vector<std::string> split(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Restores the stack's own rules after each test so tests do not leak into each other.
class RulesFixture : public ::testing::Test {
 protected:
  void SetUp() override { sdp_rules::install(); }
  void TearDown() override {
    sdp::set_format_selector({});
    sdp::set_session_name("-");
  }
};

}  // namespace tvx::sdp_test
