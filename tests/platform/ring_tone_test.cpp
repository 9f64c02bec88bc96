// The ring tone as the program embeds it: size, header fields, timing, peak and pitch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

#include "platform/ui/resources.h"
#include "res/ui/res_ui.h"
#include "res/ui/ring_tone.h"
#include "res/ui/strings.h"

namespace tvx::res {
namespace {

// Reads a little-endian 32-bit value. It walks from the highest byte (at + 3) down to the lowest,
// shifting the value left 8 bits before each byte. For example, bytes 40 1F 00 00 give 0x00001F40,
// which is 8000.
std::uint32_t u32_at(const QByteArray& b, int at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(b[at + i]);
  return value;
}
// Little-endian 16-bit value: b[at] is the low byte and b[at + 1] the high byte.
std::uint16_t u16_at(const QByteArray& b, int at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) |
                                    (static_cast<std::uint8_t>(b[at + 1]) << 8));
}

class RingTone : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(embedded_resources_present());
    const std::optional<QByteArray> resource = ui::load_resource(kRingWave, kWaveType);
    ASSERT_TRUE(resource.has_value());
    bytes = *resource;
    // Samples start at byte 44, just past the header checked below. The at + 1 < size test reads
    // only complete pairs. The int16 cast makes values 0x8000 and above negative, so 0xFFFF
    // becomes -1.
    for (int at = 44; at + 1 < bytes.size(); at += 2) {
      samples.push_back(static_cast<std::int16_t>(u16_at(bytes, at)));
    }
  }
  // Strength of one frequency over a stretch of samples (Goertzel).
  double power_at(double hz, std::size_t from, std::size_t count) const {
    // Goertzel's coefficient k = 2cos(2πf/fs). For 440 Hz at 8000 Hz it is 2cos(0.3456), about
    // 1.882.
    const double k = 2.0 * std::cos(2.0 * std::numbers::pi * hz / kRingSampleRate);
    double s1 = 0;
    double s2 = 0;
    for (std::size_t i = from; i < from + count; ++i) {
      const double s0 = samples[i] + k * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    // This is the squared magnitude of the chosen frequency over the stretch, so comparisons
    // between calls are relative power.
    return s1 * s1 + s2 * s2 - k * s1 * s2;
  }

  QByteArray bytes;
  std::vector<std::int16_t> samples;
};

TEST_F(RingTone, HeaderDescribesMonoSixteenBitPcmAtEightKilohertz) {
  // The sizes fit together: the file is 96818 bytes, which is the RIFF size 96810 plus 8. The data
  // chunk is 96818 − 44 = 96774 bytes, which holds 96774 / 2 = 48387 samples. The byte rate is
  // 8000 samples × 2 bytes = 16000.
  ASSERT_EQ(bytes.size(), 96818);
  EXPECT_EQ(bytes.mid(0, 4), "RIFF");
  EXPECT_EQ(u32_at(bytes, 4), 96810u);
  EXPECT_EQ(bytes.mid(8, 4), "WAVE");
  EXPECT_EQ(bytes.mid(12, 4), "fmt ");
  EXPECT_EQ(u32_at(bytes, 16), 16u);     // fmt chunk size
  EXPECT_EQ(u16_at(bytes, 20), 1);       // PCM
  EXPECT_EQ(u16_at(bytes, 22), 1);       // one channel
  EXPECT_EQ(u32_at(bytes, 24), 8000u);   // samples per second
  EXPECT_EQ(u32_at(bytes, 28), 16000u);  // bytes per second
  EXPECT_EQ(u16_at(bytes, 32), 2);       // block alignment
  EXPECT_EQ(u16_at(bytes, 34), 16);      // bits per sample
  EXPECT_EQ(bytes.mid(36, 4), "data");
  EXPECT_EQ(u32_at(bytes, 40), 96774u);
  EXPECT_EQ(samples.size(), 48387u);
}

TEST_F(RingTone, SilenceThenTwoSecondsOfToneThenSilenceToTheEnd) {
  // first starts at samples.size() and last at 0, so only nonzero samples move them.
  std::size_t first = samples.size();
  std::size_t last = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] != 0) {
      first = std::min(first, i);
      last = i;
    }
  }
  // About 0.2 s of silence, about 2.05 s of tone, silence for the rest.
  EXPECT_NEAR(static_cast<double>(first) / kRingSampleRate, 0.2, 0.01);
  // 2.05 s is 16400 samples between the first and last nonzero sample, inclusive.
  EXPECT_NEAR(static_cast<double>(last - first + 1) / kRingSampleRate, 2.05, 0.01);
  // More than 30000 trailing samples means over 3.75 s of silence at the end.
  EXPECT_GT(samples.size() - last, 30000u);

  int peak = 0;
  for (std::int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  EXPECT_EQ(peak, 7800);
}

TEST_F(RingTone, ToneIsFourHundredFortyPlusFourHundredEightyHertz) {
  // The window starts 400 samples (0.05 s) into the tone. It runs 8000 samples, ending about 1.05
  // s in, so it stays inside the 2.05 s of tone.
  const std::size_t from = kRingLeadingSilence + 400;
  const std::size_t count = 8000;  // one second of the tone
  const double low = power_at(440, from, count);
  const double high = power_at(480, from, count);
  EXPECT_NEAR(low / high, 1.0, 0.05);  // equal parts
  for (double other : {350.0, 400.0, 460.0, 520.0, 620.0, 1000.0}) {
    // Each neighbouring frequency must carry less than a thousandth of the 440 Hz power, so the
    // tone contains only the two expected components.
    EXPECT_LT(power_at(other, from, count), low / 1000) << other << " Hz";
  }
}

TEST_F(RingTone, EmbeddedBytesAreWhatTheMakerWrites) {
  const std::vector<std::uint8_t> made = make_ring_tone();
  // Checking the size first keeps std::equal from reading past the end of the embedded bytes.
  ASSERT_EQ(made.size(), kRingFileBytes);
  EXPECT_TRUE(std::equal(made.begin(), made.end(), reinterpret_cast<const std::uint8_t*>(bytes.constData())));
}

TEST(Resources, IconsAreEmbeddedByNumber) {
  for (int id : {kIconMainFrame, kIconTabExtension, kIconTabHardware, kIconTabAdvanced,
                 kIconConfigure}) {
    // A non-null icon alone is not enough; it must also render to a 32×32 pixmap.
    const QIcon icon = ui::load_icon(id);
    EXPECT_FALSE(icon.isNull()) << id;
    EXPECT_FALSE(icon.pixmap(32, 32).isNull()) << id;
  }
  EXPECT_STREQ(kAppTitle, "CORVANE Softphone KDR Z28");
}

}  // namespace
}  // namespace tvx::res
