/*
 * Scales samples by a level with saturation, and turns the mean absolute amplitude into a 0..255
 * meter reading.
 */
#include "stack/media/audio_level.h"

#include <cmath>
#include <cstdlib>

namespace tvx::media {

void apply_level(std::span<int16_t> frame, float level) {
  if (level == 1.0f) return;
  for (int16_t& sample : frame) {
    const float scaled = std::round(static_cast<float>(sample) * level);
    // Saturates instead of wrapping: a sample of 20000 at level 2.0 gives 40000, which is stored
    // as 32767.
    if (scaled >= static_cast<float>(INT16_MAX)) {
      sample = INT16_MAX;
    } else if (scaled <= static_cast<float>(INT16_MIN)) {
      sample = INT16_MIN;
    } else {
      sample = static_cast<int16_t>(scaled);
    }
  }
}

unsigned signal_level(std::span<const int16_t> frame) {
  if (frame.empty()) return 0;
  int64_t sum = 0;
  for (int16_t sample : frame) sum += std::abs(static_cast<int32_t>(sample));
  // Normalised to 0..1: a mean of 327.68 gives 0.01, which the curve below turns into 58
  // (log1p(2.55) / log(256) times 255).
  const double mean = static_cast<double>(sum) / static_cast<double>(frame.size()) / 32768.0;
  // The mu-law companding curve with mu = 255 spreads quiet and loud signals evenly.
  const double companded = std::log1p(255.0 * mean) / std::log(256.0);
  const long level = std::lround(255.0 * companded);
  return static_cast<unsigned>(level > 255 ? 255 : level);
}

}  // namespace tvx::media

namespace tvx::media {

void scale_mix(std::span<const int32_t> sum, float level, std::span<int16_t> frame) {
  for (size_t i = 0; i < frame.size(); ++i) {
    // At unity the int32 sum only needs clipping; two sources of 30000 and 10000 sum to 40000 and
    // play as 32767.
    if (level == 1.0f) {
      frame[i] = clip_sample(sum[i]);
      continue;
    }
    const double scaled = std::round(static_cast<double>(sum[i]) * static_cast<double>(level));
    frame[i] = scaled >= INT16_MAX ? INT16_MAX : scaled <= INT16_MIN ? INT16_MIN : static_cast<int16_t>(scaled);
  }
}

}  // namespace tvx::media
