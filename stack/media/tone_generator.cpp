/*
 * Synthesises DTMF digits as the sum of two sines for a port that only produces audio. play_digits
 * turns each digit into sample counts and an amplitude and appends them to a queue under the
 * mutex. get_frame, under the same mutex, walks the front entry sample by sample through
 * position_, fading the tone's edges and writing silence for its off part, and drops entries as
 * they finish. stop clears the queue and the position together.
 */
#include "stack/media/tone_generator.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

namespace tvx::media {

namespace {
// A 2-ms fade at both ends of a tone keeps it from clicking.
constexpr size_t kRampSamples = kBridgeClockRate * 2 / 1000;
constexpr unsigned kMaxVolume = 32767;

size_t ms_to_samples(unsigned ms) { return static_cast<size_t>(ms) * kBridgeClockRate / 1000; }
}  // namespace

bool dtmf_frequencies(char digit, DtmfFrequencies* out) {
  static constexpr char kKeypad[4][5] = {"123A", "456B", "789C", "*0#D"};
  static constexpr unsigned kRows[4] = {697, 770, 852, 941};
  static constexpr unsigned kColumns[4] = {1209, 1336, 1477, 1633};
  // Upper-casing lets a to d match the keypad.
  const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(digit)));
  for (size_t row = 0; row < 4; ++row) {
    for (size_t column = 0; column < 4; ++column) {
      if (key != kKeypad[row][column]) continue;
      // out may be null to test a character only.
      if (out) *out = {kRows[row], kColumns[column]};
      return true;
    }
  }
  return false;
}

ToneGenerator::ToneGenerator(std::string name) : name_(std::move(name)) {}

status_t ToneGenerator::play_digits(std::span<const ToneDigit> digits) {
  std::deque<Playing> added;
  for (const ToneDigit& digit : digits) {
    DtmfFrequencies freq{};
    if (!dtmf_frequencies(digit.digit, &freq)) return base::kErrInvalidArg;
    // Each of the two tones gets half the volume, so their sum peaks at it: the default 12288
    // gives 6144 per tone.
    const unsigned volume = digit.volume == 0 ? kDefaultToneVolume : std::min(digit.volume, kMaxVolume);
    // At 8000 Hz, 100 ms on and 100 ms off make 800 on samples and 1600 in all.
    const size_t on = ms_to_samples(digit.on_ms);
    added.push_back({freq, volume / 2.0, on, on + ms_to_samples(digit.off_ms)});
  }
  std::lock_guard lock(mutex_);
  // Checked under the lock after every digit has parsed, so a refused call adds nothing.
  if (queue_.size() + added.size() > kMaxQueuedDigits) return base::kErrTooMany;
  queue_.insert(queue_.end(), added.begin(), added.end());
  return base::kSuccess;
}

void ToneGenerator::stop() {
  std::lock_guard lock(mutex_);
  queue_.clear();
  // Resetting the position lets the next queued digit start at its first sample.
  position_ = 0;
}

bool ToneGenerator::is_busy() const {
  std::lock_guard lock(mutex_);
  return !queue_.empty();
}

bool ToneGenerator::get_frame(std::span<int16_t> frame) {
  std::lock_guard lock(mutex_);
  constexpr double kTwoPi = 2.0 * std::numbers::pi;
  auto drop_finished = [this] {
    while (!queue_.empty() && position_ >= queue_.front().total_samples) {
      queue_.pop_front();
      position_ = 0;
    }
  };
  drop_finished();
  if (queue_.empty()) return false;
  for (int16_t& sample : frame) {
    if (queue_.empty()) {
      sample = 0;
      continue;
    }
    const Playing& tone = queue_.front();
    double value = 0.0;
    // Time restarts at each digit, so every tone begins at phase zero; the off part stays 0.
    if (position_ < tone.on_samples) {
      const double t = static_cast<double>(position_) / kBridgeClockRate;
      value = tone.amplitude * (std::sin(kTwoPi * tone.freq.low_hz * t) + std::sin(kTwoPi * tone.freq.high_hz * t));
      // Distance to the nearer end of the on part: the gain rises 0/16, 1/16, ... over the first
      // 16 samples and falls the same way to the last.
      const size_t edge = std::min(position_, tone.on_samples - 1 - position_);
      if (edge < kRampSamples) value *= static_cast<double>(edge) / kRampSamples;
    }
    // Clamped before rounding, so two full-scale tones cannot wrap the int16.
    sample = static_cast<int16_t>(std::lround(std::clamp(value, -32768.0, 32767.0)));
    ++position_;
    drop_finished();  // so that the frame after the last digit reports no audio
  }
  return true;
}

}  // namespace tvx::media
