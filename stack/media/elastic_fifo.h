#pragma once
// Samples passed between two threads that keep different time: a sound device's callbacks
// and the bridge's paced clock. Each side moves audio when its own clock says; what the
// reader lacks is filled with silence, which leaves the writer that much further ahead,
// so the queue grows to what the other side's bursts need. Delay that no burst needed
// during a whole window is dropped again, keeping a small margin. Never allocates after
// construction, so both sides may run in audio callbacks.
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <span>

#include "stack/media/sample_fifo.h"

namespace tvx::media {

class ElasticFifo {
 public:
  // capacity: samples held at most (the oldest make room); trim_window: samples read
  // between two looks at the standing delay; margin: samples of it that are kept.
  ElasticFifo(size_t capacity, size_t trim_window, size_t margin)
      : fifo_(capacity), trim_window_(trim_window), margin_(margin) {}

  void write(std::span<const int16_t> samples) {
    std::lock_guard lock(mutex_);
    fifo_.push(samples);
  }

  // Fills out, with silence after the samples it lacks; returns the number of real ones.
  size_t read(std::span<int16_t> out) {
    std::lock_guard lock(mutex_);
    const size_t taken = fifo_.pop(out);
    least_left_ = std::min(least_left_, fifo_.size());
    read_since_trim_ += out.size();
    if (read_since_trim_ >= trim_window_) {
      if (least_left_ > margin_) fifo_.discard(least_left_ - margin_);
      read_since_trim_ = 0;
      least_left_ = SIZE_MAX;
    }
    return taken;
  }

  // Drops everything, as after a pause of both sides.
  void clear() {
    std::lock_guard lock(mutex_);
    fifo_.discard(fifo_.size());
    read_since_trim_ = 0;
    least_left_ = SIZE_MAX;
  }

 private:
  std::mutex mutex_;
  SampleFifo fifo_;
  const size_t trim_window_;
  const size_t margin_;
  size_t read_since_trim_ = 0;
  size_t least_left_ = SIZE_MAX;  // the fewest samples left after a read in this window
};

}  // namespace tvx::media
