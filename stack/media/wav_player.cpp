/*
 * Serves a decoded WAV file as a conference port: create loads and decodes the whole file once,
 * and get_frame copies the samples out under the mutex, keeping position_ between calls. Frames
 * written to the port are ignored.
 */
#include "stack/media/wav_player.h"

#include <algorithm>

#include "stack/media/wav_file.h"

namespace tvx::media {

status_t WavPlayer::create(const std::string& path, unsigned options, std::shared_ptr<WavPlayer>* out) {
  if (!out) return base::kErrInvalidArg;
  std::vector<int16_t> samples;
  const status_t status = load_wav_file(path, &samples);
  if (status != base::kSuccess) return status;
  // Looping is on unless kWavPlayerNoLoop is set in options; other option bits are ignored.
  out->reset(new WavPlayer(path, std::move(samples), (options & kWavPlayerNoLoop) == 0));
  return base::kSuccess;
}

WavPlayer::WavPlayer(std::string name, std::vector<int16_t> samples, bool loop)
    : name_(std::move(name)), samples_(std::move(samples)), loop_(loop) {}

bool WavPlayer::finished() const {
  std::lock_guard lock(mutex_);
  // A looping player never finishes.
  return !loop_ && position_ >= samples_.size();
}

bool WavPlayer::get_frame(std::span<int16_t> frame) {
  std::lock_guard lock(mutex_);
  // false only once a non-looping player had already reached the end before this call. With 100
  // samples and 160-sample frames, the first call copies 100, zero-fills 60 and returns true; the
  // next call returns false.
  if (position_ >= samples_.size() && !loop_) return false;
  size_t filled = 0;
  while (filled < frame.size()) {
    if (position_ >= samples_.size()) {
      if (!loop_) break;
      position_ = 0;  // the loop runs on without a gap
    }
    // A looping player wraps inside one frame: with 100 samples and position 80, a 160-sample
    // frame takes 20, wraps to 0 and takes the next 100, then 40.
    const size_t n = std::min(frame.size() - filled, samples_.size() - position_);
    std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(position_), n, frame.begin() + static_cast<std::ptrdiff_t>(filled));
    filled += n;
    position_ += n;
  }
  std::fill(frame.begin() + static_cast<std::ptrdiff_t>(filled), frame.end(), int16_t{0});
  return true;
}

}  // namespace tvx::media
