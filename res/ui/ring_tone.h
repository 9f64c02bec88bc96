#pragma once
// The ring tone: a RIFF/WAVE file of 16-bit mono PCM at 8000 Hz, 48,387 samples long:
// 0.2 s of silence, 2.05 s of 440 Hz plus 480 Hz peaking at 7,800, then silence. Played in
// a loop it rings for about 2 s every 6 s.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tvx::res {

inline constexpr int kRingSampleRate = 8000;
inline constexpr std::size_t kRingSamples = 48387;
inline constexpr std::size_t kRingLeadingSilence = 1600;  // 0.2 s
inline constexpr std::size_t kRingToneSamples = 16400;    // 2.05 s
inline constexpr int kRingPeak = 7800;
inline constexpr double kRingLowHz = 440.0;
inline constexpr double kRingHighHz = 480.0;
inline constexpr std::size_t kWaveHeaderBytes = 44;
inline constexpr std::size_t kRingFileBytes = kWaveHeaderBytes + 2 * kRingSamples;  // 96,818

// The samples alone.
std::vector<std::int16_t> make_ring_samples();
// The whole file: RIFF header, "fmt " chunk of 16 bytes, "data" chunk.
std::vector<std::uint8_t> make_ring_tone();

}  // namespace tvx::res
