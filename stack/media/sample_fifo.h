#pragma once
// A fixed-capacity ring of samples between a sound device's buffers and the bridge's
// 20-ms frames. Never allocates after construction, so it is safe in audio callbacks.
#include <cstdint>
#include <span>
#include <vector>

namespace tvx::media {

class SampleFifo {
 public:
  explicit SampleFifo(size_t capacity) : ring_(capacity) {}

  size_t size() const { return size_; }
  size_t capacity() const { return ring_.size(); }

  // Appends samples; when full, the oldest samples make room.
  void push(std::span<const int16_t> samples) {
    for (int16_t sample : samples) {
      if (ring_.empty()) return;
      if (size_ == ring_.size()) pop_one();
      ring_[(head_ + size_) % ring_.size()] = sample;
      ++size_;
    }
  }

  // Drops up to count samples from the front.
  void discard(size_t count) {
    const size_t n = count < size_ ? count : size_;
    head_ = ring_.empty() ? 0 : (head_ + n) % ring_.size();
    size_ -= n;
  }

  // Fills out from the front; what the fifo lacks is filled with silence. Returns the
  // number of real samples.
  size_t pop(std::span<int16_t> out) {
    size_t taken = 0;
    for (int16_t& sample : out) {
      if (size_ == 0) {
        sample = 0;
        continue;
      }
      sample = pop_one();
      ++taken;
    }
    return taken;
  }

 private:
  int16_t pop_one() {
    const int16_t sample = ring_[head_];
    head_ = (head_ + 1) % ring_.size();
    --size_;
    return sample;
  }

  std::vector<int16_t> ring_;
  size_t head_ = 0;
  size_t size_ = 0;
};

}  // namespace tvx::media
