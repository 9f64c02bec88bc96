#include "res/ui/ring_tone.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

namespace tvx::res {

namespace {

// Short fades at both ends of the tone so that it starts and stops without a click.
constexpr std::size_t kFadeSamples = 40;  // 5 ms

void put_text(std::vector<std::uint8_t>& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
  }
}

}  // namespace

std::vector<std::int16_t> make_ring_samples() {
  std::vector<std::int16_t> samples(kRingSamples, 0);
  // Two cosines of half the peak each: they meet at their crests every 200 samples
  // (the 40 Hz beat), so the sum peaks at exactly kRingPeak.
  const double half_peak = kRingPeak / 2.0;
  const double low_step = 2.0 * std::numbers::pi * kRingLowHz / kRingSampleRate;
  const double high_step = 2.0 * std::numbers::pi * kRingHighHz / kRingSampleRate;
  for (std::size_t i = 0; i < kRingToneSamples; ++i) {
    const double n = static_cast<double>(i);
    const std::size_t from_edge = std::min(i, kRingToneSamples - 1 - i);
    const double fade =
        from_edge >= kFadeSamples ? 1.0 : static_cast<double>(from_edge) / kFadeSamples;
    const double value = fade * half_peak * (std::cos(low_step * n) + std::cos(high_step * n));
    samples[kRingLeadingSilence + i] = static_cast<std::int16_t>(std::lround(value));
  }
  return samples;
}

std::vector<std::uint8_t> make_ring_tone() {
  const std::vector<std::int16_t> samples = make_ring_samples();
  const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::vector<std::uint8_t> out;
  out.reserve(kRingFileBytes);
  put_text(out, "RIFF");
  put_u32(out, 36 + data_bytes);  // everything after this field
  put_text(out, "WAVE");
  put_text(out, "fmt ");
  put_u32(out, 16);       // chunk size
  put_u16(out, 1);        // PCM
  put_u16(out, 1);        // mono
  put_u32(out, kRingSampleRate);
  put_u32(out, kRingSampleRate * 2);  // bytes per second
  put_u16(out, 2);        // block alignment
  put_u16(out, 16);       // bits per sample
  put_text(out, "data");
  put_u32(out, data_bytes);
  for (const std::int16_t sample : samples) put_u16(out, static_cast<std::uint16_t>(sample));
  return out;
}

}  // namespace tvx::res
