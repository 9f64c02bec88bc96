// G.711 companding, the codecs' encode/decode, and the codec manager's priorities.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "media/red_install.h"
#include "stack/media/codec_g711.h"
#include "stack/media/codec_g729.h"
#include "stack/media/codec_manager.h"
#include "stack/media/g711.h"

namespace tvx::media {
namespace {

// The quantisation step of a G.711 segment grows with the magnitude; a round trip must stay
// within half a step (with a small allowance at the segment edges).
int max_error(int magnitude) { return std::max(16, magnitude / 16); }

// Inputs beyond ±32635, the largest magnitude mu-law encodes, are compared with the clamped value;
// a stride of 7 covers the whole 16-bit range.
TEST(G711, UlawRoundTripStaysWithinTheStep) {
  for (int s = -32768; s <= 32767; s += 7) {
    const int back = g711::ulaw_to_linear(g711::linear_to_ulaw(static_cast<int16_t>(s)));
    EXPECT_LE(std::abs(back - std::clamp(s, -32635, 32635)), max_error(std::abs(s))) << s;
  }
}

// A-law is compared with the raw input, with no clamping.
TEST(G711, AlawRoundTripStaysWithinTheStep) {
  for (int s = -32768; s <= 32767; s += 7) {
    const int back = g711::alaw_to_linear(g711::linear_to_alaw(static_cast<int16_t>(s)));
    EXPECT_LE(std::abs(back - s), max_error(std::abs(s))) << s;
  }
}

TEST(G711, KnownCodes) {
  // Silence and the extremes as the recommendation's tables give them.
  EXPECT_EQ(g711::linear_to_ulaw(0), 0xFF);
  EXPECT_EQ(g711::linear_to_ulaw(32767), 0x80);
  EXPECT_EQ(g711::linear_to_ulaw(-32768), 0x00);
  EXPECT_EQ(g711::linear_to_alaw(0), 0xD5);
  EXPECT_EQ(g711::linear_to_alaw(-1), 0x55);
  EXPECT_EQ(g711::linear_to_alaw(32767), 0xAA);
  EXPECT_EQ(g711::linear_to_alaw(-32768), 0x2A);
  EXPECT_EQ(g711::ulaw_to_linear(0xFF), 0);
  // A-law has no exact zero: 0xD5 decodes to 8, the middle of the first step.
  EXPECT_EQ(g711::alaw_to_linear(0xD5), 8);
}

TEST(G711, EveryCodeDecodesAndReencodesToItself) {
  // All 256 codes must survive decode then encode, so no two codes merge apart from mu-law's two
  // zeros.
  for (int c = 0; c < 256; ++c) {
    const auto code = static_cast<uint8_t>(c);
    EXPECT_EQ(g711::linear_to_alaw(g711::alaw_to_linear(code)), code) << c;
    if (code != 0x7F) {  // 0x7F and 0xFF both mean zero in mu-law
      EXPECT_EQ(g711::linear_to_ulaw(g711::ulaw_to_linear(code)), code) << c;
    }
  }
}

// Samples at 8000 Hz, with amplitude as the peak value.
std::vector<int16_t> sine(double hz, size_t n, double amplitude) {
  std::vector<int16_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>(amplitude * std::sin(2 * M_PI * hz * double(i) / 8000));
  return v;
}

// Compares out[i] with ref[i - delay] from i = delay on; the noise floor of 1 avoids a division by
// zero when the output is exact.
double snr_db(const std::vector<int16_t>& ref, const std::vector<int16_t>& out, size_t delay) {
  double signal = 0, noise = 0;
  for (size_t i = delay; i < ref.size(); ++i) {
    signal += double(ref[i - delay]) * ref[i - delay];
    const double e = double(out[i]) - ref[i - delay];
    noise += e * e;
  }
  return 10 * std::log10(signal / std::max(noise, 1.0));
}

TEST(Codecs, G711PacketRoundTrip) {
  for (const CodecDesc& desc : {pcmu_codec_desc(), pcma_codec_desc()}) {
    auto codec = desc.create(false);
    const auto pcm = sine(1000, 160, 10000);
    std::vector<uint8_t> payload(200);
    size_t len = 0;
    // One 160-sample packet encodes to one byte per sample.
    ASSERT_EQ(codec->encode(pcm, payload, &len), 0);
    ASSERT_EQ(len, 160u) << desc.encoding;
    std::vector<int16_t> out(160);
    // The payload is decoded as two 80-byte frames of 80 samples (10 ms each).
    codec->decode({payload.data(), 80}, {out.data(), 80});
    codec->decode({payload.data() + 80, 80}, {out.data() + 80, 80});
    // The round trip must keep more than 30 dB of signal to noise.
    EXPECT_GT(snr_db(pcm, out, 0), 30) << desc.encoding;
  }
}

TEST(Codecs, G729EncodesTenBytesPerTenMilliseconds) {
  // One second of a 700 Hz tone is coded in 160-sample packets of 20 bytes, and each packet is
  // decoded as two 10-byte frames of 80 samples.
  auto codec = g729_codec_desc().create(false);
  const auto pcm = sine(700, 8000, 8000);
  std::vector<int16_t> out(pcm.size());
  std::vector<uint8_t> payload(64);
  for (size_t pos = 0; pos < pcm.size(); pos += 160) {
    size_t len = 0;
    ASSERT_EQ(codec->encode({pcm.data() + pos, 160}, payload, &len), 0);
    ASSERT_EQ(len, 20u);
    codec->decode({payload.data(), 10}, {out.data() + pos, 80});
    codec->decode({payload.data() + 10, 10}, {out.data() + pos + 80, 80});
  }
  // A steady tone survives the coder: compare energies after it has settled.
  double in_energy = 0, out_energy = 0;
  // Skipping the first 2000 samples (250 ms) lets the coder settle; the energy ratio must lie
  // between 0.5 and 2.
  for (size_t i = 2000; i < pcm.size(); ++i) {
    in_energy += double(pcm[i]) * pcm[i];
    out_energy += double(out[i]) * out[i];
  }
  EXPECT_GT(out_energy / in_energy, 0.5);
  EXPECT_LT(out_energy / in_energy, 2.0);
}

TEST(Codecs, ConcealmentContinuesTheSignal) {
  for (const CodecDesc& desc : {pcmu_codec_desc(), g729_codec_desc()}) {
    auto codec = desc.create(false);
    const auto pcm = sine(500, 1600, 8000);
    std::vector<int16_t> out(80);
    std::vector<uint8_t> payload(200);
    // Ten packets prime the decoder; out keeps only the last decoded frame and is then overwritten
    // by conceal.
    for (size_t pos = 0; pos < pcm.size(); pos += 160) {
      size_t len = 0;
      codec->encode({pcm.data() + pos, 160}, payload, &len);
      codec->decode({payload.data(), len / 2}, out);
      codec->decode({payload.data() + len / 2, len / 2}, out);
    }
    // Concealment must continue the tone: a mean energy above 1e5 per sample is an rms above about
    // 316.
    codec->conceal(out);
    double energy = 0;
    for (int16_t s : out) energy += double(s) * s;
    EXPECT_GT(energy / 80, 1e5) << desc.encoding;  // not silence
  }
}

class CodecManagerTest : public ::testing::Test {
 protected:
  // Installing red before the suite makes the manager list it next to the built-in codecs.
  static void SetUpTestSuite() { red::install(); }
  // Ids in the order codecs() returns them; the tests show that a codec at priority 0 is left out.
  static std::vector<std::string> ids(const CodecManager& m) {
    std::vector<std::string> out;
    for (const CodecInfo& c : m.codecs()) out.push_back(c.id);
    return out;
  }
};

TEST_F(CodecManagerTest, ListsEveryCodecWithItsPayloadType) {
  CodecManager m;
  const auto codecs = m.codecs();
  // PCMU, PCMA, G729 and red, each with its payload type and no fmtp.
  ASSERT_EQ(codecs.size(), 4u);
  std::map<std::string, unsigned> pts;
  for (const CodecInfo& c : codecs) pts[c.id] = c.pt;
  EXPECT_EQ(pts["PCMU/8000/1"], 0u);
  EXPECT_EQ(pts["PCMA/8000/1"], 8u);
  EXPECT_EQ(pts["G729/8000/1"], 18u);
  EXPECT_EQ(pts["red/8000/1"], 104u);
  for (const CodecInfo& c : codecs) EXPECT_TRUE(c.fmtp.empty()) << c.id;
}

TEST_F(CodecManagerTest, ApplicationPrioritiesGiveTheOfferOrder) {
  CodecManager m;
  for (const char* off : {"speex", "GSM", "iLBC", "G7221", "G728", "G726-32", "G723", "G722"}) {
    // Names that match none of the four codecs give kErrNotFound.
    EXPECT_EQ(m.set_priority(off, 0), base::kErrNotFound) << off;
  }
  // Higher priority comes first: 255 down to 252 gives red, G729, PCMA, PCMU.
  EXPECT_EQ(m.set_priority("red", 255), 0);
  EXPECT_EQ(m.set_priority("G729", 254), 0);
  EXPECT_EQ(m.set_priority("PCMA", 253), 0);
  EXPECT_EQ(m.set_priority("PCMU", 252), 0);
  EXPECT_EQ(ids(m), (std::vector<std::string>{"red/8000/1", "G729/8000/1", "PCMA/8000/1", "PCMU/8000/1"}));
  // Priority 0 drops red from the list, and find no longer returns it; find matches 'g729'
  // regardless of case.
  EXPECT_EQ(m.set_priority("red", 0), 0);
  EXPECT_EQ(ids(m), (std::vector<std::string>{"G729/8000/1", "PCMA/8000/1", "PCMU/8000/1"}));
  EXPECT_EQ(m.find("red", 8000), nullptr);  // disabled: cannot be chosen
  ASSERT_NE(m.find("g729", 8000), nullptr);
}

TEST_F(CodecManagerTest, PrefixMatchIgnoresCaseAndMayHitSeveral) {
  CodecManager m;
  EXPECT_EQ(m.set_priority("pcm", 0), 0);  // PCMU and PCMA
  EXPECT_EQ(ids(m), (std::vector<std::string>{"G729/8000/1", "red/8000/1"}));
  // Matching is a case-insensitive prefix of the id, so 'RED/8000' matches 'red/8000/1' and moves
  // it to the front at priority 200.
  EXPECT_EQ(m.set_priority("RED/8000", 200), 0);
  EXPECT_EQ(ids(m).front(), "red/8000/1");
  // 'red/16000' and 'G7291' are prefixes of no id.
  EXPECT_EQ(m.set_priority("red/16000", 1), base::kErrNotFound);
  EXPECT_EQ(m.set_priority("G7291", 1), base::kErrNotFound);
}

TEST_F(CodecManagerTest, RedIsTheG729CoderUnderPayloadType104) {
  CodecManager m;
  const CodecDesc* red = m.find("red", 8000);
  const CodecDesc* g729 = m.find("G729", 8000);
  ASSERT_TRUE(red && g729);
  EXPECT_EQ(red->pt, 104u);
  // red keeps G.729's frame size and 10-byte frames, sends two frames per packet and declares 8000
  // to 11800 bit/s.
  EXPECT_EQ(red->samples_per_frame, g729->samples_per_frame);
  EXPECT_EQ(red->frames_per_packet, 2u);
  EXPECT_EQ(red->def_bitrate, 8000u);
  EXPECT_EQ(red->max_bitrate, 11800u);
  EXPECT_EQ(red->frame_bytes, 10u);
  // The same coder: the same bytes for the same audio.
  auto a = red->create(false);
  auto b = g729->create(false);
  const auto pcm = sine(440, 160, 6000);
  std::vector<uint8_t> pa(32), pb(32);
  size_t la = 0, lb = 0;
  // Two fresh coders given the same 160 samples must produce the same 20 bytes.
  a->encode(pcm, pa, &la);
  b->encode(pcm, pb, &lb);
  EXPECT_EQ(la, 20u);
  EXPECT_EQ(pa, pb);
}

}  // namespace
}  // namespace tvx::media
