#pragma once
// Energy of one frequency in a block of samples (the Goertzel algorithm), normalised so a
// sine of amplitude A reads about A.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>

namespace tvx::media::test {

inline double tone_amplitude(std::span<const int16_t> samples, double frequency, double rate = 8000.0) {
  const double coeff = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / rate);
  double s1 = 0.0, s2 = 0.0;
  for (int16_t sample : samples) {
    const double s0 = sample + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(samples.size());
}

}  // namespace tvx::media::test
