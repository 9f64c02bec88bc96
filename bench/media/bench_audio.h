#pragma once
// Deterministic speech-band test audio for the media benchmarks: a few tones and a little
// noise, so that the coders work on something richer than one sine.
#include <cmath>
#include <cstdint>
#include <span>

namespace tvx::bench {

class TestAudio {
 public:
  void fill(std::span<int16_t> frame) {
    for (int16_t& s : frame) {
      const double t = static_cast<double>(n_++) / 8000.0;
      seed_ = seed_ * 1664525u + 1013904223u;
      const double noise = (static_cast<double>(seed_ >> 16) / 65536.0 - 0.5) * 600.0;
      const double v = 3000 * std::sin(2 * M_PI * 310 * t) + 2000 * std::sin(2 * M_PI * 1170 * t) +
                       1200 * std::sin(2 * M_PI * 2450 * t) * std::sin(2 * M_PI * 3 * t) + noise;
      s = static_cast<int16_t>(v);
    }
  }

 private:
  uint64_t n_ = 0;
  uint32_t seed_ = 12345;
};

}  // namespace tvx::bench
