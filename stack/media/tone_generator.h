#pragma once
// A conference port that plays DTMF digits: each digit's two tones for on_ms, then
// silence for off_ms, in the order queued. 8000 Hz mono.
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>

#include "stack/base/status.h"
#include "stack/media/port.h"

namespace tvx::media {

using base::status_t;

// Peak amplitude of a digit's two tones together when a digit asks for volume 0.
constexpr unsigned kDefaultToneVolume = 12288;
constexpr size_t kMaxQueuedDigits = 32;

struct ToneDigit {
  char digit = '0';     // 0-9, *, #, A-D (a-d too)
  unsigned on_ms = 100;
  unsigned off_ms = 100;
  unsigned volume = 0;  // peak amplitude up to 32767; 0 = kDefaultToneVolume
};

struct DtmfFrequencies {
  unsigned low_hz;
  unsigned high_hz;
};

// The row and column frequencies of a DTMF digit; false for a character that is none.
bool dtmf_frequencies(char digit, DtmfFrequencies* out);

class ToneGenerator final : public Port {
 public:
  explicit ToneGenerator(std::string name = "tonegen");

  // Queues the digits behind those still playing. kErrInvalidArg when one is not a DTMF
  // digit, kErrTooMany when the queue would hold more than kMaxQueuedDigits; the queue is
  // unchanged then.
  status_t play_digits(std::span<const ToneDigit> digits);
  // Drops every queued digit and falls silent at once.
  void stop();
  bool is_busy() const;

  const std::string& name() const override { return name_; }
  bool get_frame(std::span<int16_t> frame) override;
  void put_frame(std::span<const int16_t>) override {}

 private:
  struct Playing {
    DtmfFrequencies freq;
    double amplitude;  // of each of the two tones
    size_t on_samples;
    size_t total_samples;
  };

  std::string name_;
  mutable std::mutex mutex_;
  std::deque<Playing> queue_;
  size_t position_ = 0;  // sample index within queue_.front()
};

}  // namespace tvx::media
