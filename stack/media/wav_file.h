#pragma once
// Reading RIFF/WAVE files of 16-bit PCM into 8000-Hz mono samples for the bridge.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "stack/base/status.h"

namespace tvx::media {

using base::status_t;

struct WavFormat {
  unsigned channels = 0;
  unsigned sample_rate = 0;
  unsigned bits_per_sample = 0;
};

// Decodes a whole file's bytes: kMediaErrWavInvalid for anything that is not a RIFF/WAVE
// file with a format and a non-empty data chunk, kMediaErrWavUnsupported for a format
// other than 16-bit PCM. Several channels are mixed down and other rates converted.
status_t decode_wav(std::span<const uint8_t> bytes, std::vector<int16_t>* samples_8k, WavFormat* format = nullptr);

// Reads and decodes a file; a file that cannot be read gives 120000 + errno.
status_t load_wav_file(const std::string& path, std::vector<int16_t>* samples_8k, WavFormat* format = nullptr);

}  // namespace tvx::media
