// The pieces between a sound device and the bridge: rate conversion and the sample queue.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "stack/media/resampler.h"
#include "stack/media/sample_fifo.h"
#include "tests/media_core/goertzel.h"

namespace tvx::media {
namespace {

// One pair of sample rates for a resampler case: the rate it is fed and the rate it must produce.
struct RateCase {
  unsigned in_rate;
  unsigned out_rate;
};

class ResamplerRates : public ::testing::TestWithParam<RateCase> {};

// Feeds one second of a 1000 Hz sine at amplitude 10000 in 20 ms blocks, then checks three things
// on the joined output: its length, the tone's level, and the lack of energy at another frequency.
TEST_P(ResamplerRates, KeepsATonesFrequencyLevelAndTheSampleCountIn20MsBlocks) {
  const auto [in_rate, out_rate] = GetParam();
  Resampler resampler(in_rate, out_rate);
  ASSERT_TRUE(resampler.valid());
  // Twenty milliseconds of input: 48000 / 50 gives 960 samples, 44100 / 50 gives 882, 8000 / 50
  // gives 160.
  const size_t block = in_rate / 50;
  std::vector<int16_t> out_all;
  // Sized once for a whole block and reused; only the first n samples that process reports are
  // kept each time.
  std::vector<int16_t> out(resampler.max_output(block));
  size_t t = 0;
  for (int b = 0; b < 50; ++b) {  // one second
    std::vector<int16_t> in(block);
    for (int16_t& s : in) {
      // t runs on across blocks, so the sine's phase carries over and the input has no jump every
      // 20 ms.
      s = static_cast<int16_t>(10000 * std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(t++) / in_rate));
    }
    const size_t n = resampler.process(in, out);
    out_all.insert(out_all.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
  }
  // Over a second the output keeps pace with the input, short only by the filter's delay.
  EXPECT_NEAR(static_cast<double>(out_all.size()), out_rate, out_rate / 50.0);
  // Skips the first tenth of a second, where the filter is still filling, and measures the next
  // half second: at 8000 out, samples 800 to 4799.
  const std::span<const int16_t> steady(out_all.data() + out_rate / 10, out_rate / 2);
  EXPECT_NEAR(test::tone_amplitude(steady, 1000, out_rate), 10000, 600);
  EXPECT_LT(test::tone_amplitude(steady, 1500, out_rate), 300);
}

INSTANTIATE_TEST_SUITE_P(DeviceRates, ResamplerRates,
                         ::testing::Values(RateCase{48000, 8000}, RateCase{44100, 8000}, RateCase{8000, 48000},
                                           RateCase{8000, 44100}, RateCase{16000, 8000}, RateCase{8000, 8000}));

// With room for 4 samples, pushing 6 drops 1 and 2; a pop asking for 6 returns the 4 it has and
// fills the last two with zeros.
TEST(SampleFifo, DropsTheOldestWhenFullAndFillsGapsWithSilence) {
  SampleFifo fifo(4);
  const std::vector<int16_t> in = {1, 2, 3, 4, 5, 6};
  fifo.push(in);
  EXPECT_EQ(fifo.size(), 4u);
  std::vector<int16_t> out(6, -1);
  EXPECT_EQ(fifo.pop(out), 4u);
  EXPECT_EQ(out, (std::vector<int16_t>{3, 4, 5, 6, 0, 0}));
  EXPECT_EQ(fifo.size(), 0u);

  fifo.push(std::vector<int16_t>{7, 8, 9});
  // Drops the oldest two (7 and 8), so 9 is still the first sample out.
  fifo.discard(2);
  fifo.push(std::vector<int16_t>{10, 11});
  std::vector<int16_t> rest(3);
  EXPECT_EQ(fifo.pop(rest), 3u);
  EXPECT_EQ(rest, (std::vector<int16_t>{9, 10, 11}));
  // Discarding more than is held just empties the queue.
  fifo.discard(10);
  EXPECT_EQ(fifo.size(), 0u);
}

}  // namespace
}  // namespace tvx::media
