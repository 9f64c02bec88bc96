#pragma once
// A conference port that plays a WAV file, looping by default.
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "stack/base/status.h"
#include "stack/media/port.h"

namespace tvx::media {

using base::status_t;

// Player options: 0 plays the file over and over; kWavPlayerNoLoop plays it once.
constexpr unsigned kWavPlayerNoLoop = 1;

class WavPlayer final : public Port {
 public:
  // Loads the file (see load_wav_file for its errors).
  static status_t create(const std::string& path, unsigned options, std::shared_ptr<WavPlayer>* out);

  const std::string& name() const override { return name_; }
  bool get_frame(std::span<int16_t> frame) override;
  void put_frame(std::span<const int16_t>) override {}

  size_t sample_count() const { return samples_.size(); }
  bool finished() const;  // played once to the end without looping

 private:
  WavPlayer(std::string name, std::vector<int16_t> samples, bool loop);

  const std::string name_;
  const std::vector<int16_t> samples_;
  const bool loop_;
  mutable std::mutex mutex_;
  size_t position_ = 0;
};

}  // namespace tvx::media
