#pragma once
// Sample arithmetic of the bridge: level factors that clip instead of wrapping, and the
// 0..255 signal level shown by meters.
#include <cstdint>
#include <span>

namespace tvx::media {

inline int16_t clip_sample(int32_t value) {
  if (value > INT16_MAX) return INT16_MAX;
  if (value < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(value);
}

// Multiplies every sample by level; 1.0 leaves the frame untouched.
void apply_level(std::span<int16_t> frame, float level);

// Mean absolute amplitude on a mu-law-like scale: 0 for silence, 255 for full scale;
// ordinary speech reads around 100.
unsigned signal_level(std::span<const int16_t> frame);

}  // namespace tvx::media

namespace tvx::media {

// Writes sum * level into frame, clipped; sum and frame have the same length.
void scale_mix(std::span<const int32_t> sum, float level, std::span<int16_t> frame);

}  // namespace tvx::media
