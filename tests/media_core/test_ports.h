#pragma once
// Ports for bridge tests: a source that plays a fixed frame and a sink that keeps what
// it is given.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "stack/media/port.h"

namespace tvx::media::test {

using Frame = std::vector<int16_t>;

inline Frame constant_frame(int16_t value) { return Frame(kBridgeFrameSamples, value); }

class TestPort : public Port {
 public:
  explicit TestPort(Frame source = {}) : source_(std::move(source)) {}

  const std::string& name() const override { return name_; }

  bool get_frame(std::span<int16_t> frame) override {
    ++get_calls;
    if (source_.empty()) return false;
    std::copy_n(source_.begin(), std::min(source_.size(), frame.size()), frame.begin());
    return true;
  }

  void put_frame(std::span<const int16_t> frame) override {
    ++put_calls;
    last_put.assign(frame.begin(), frame.end());
  }

  std::atomic<int> get_calls{0};
  std::atomic<int> put_calls{0};
  Frame last_put;  // empty when the bridge had no audio for the port

 private:
  std::string name_ = "test";
  Frame source_;
};

// Keeps everything the bridge gives it; safe to read while the bridge's clock runs.
class RecorderPort : public Port {
 public:
  const std::string& name() const override { return name_; }
  bool get_frame(std::span<int16_t>) override { return false; }
  void put_frame(std::span<const int16_t> frame) override {
    std::lock_guard lock(mutex_);
    ++frames_;
    if (frame.empty()) {
      recorded_.insert(recorded_.end(), kBridgeFrameSamples, int16_t{0});
    } else {
      recorded_.insert(recorded_.end(), frame.begin(), frame.end());
    }
  }
  Frame recorded() const {
    std::lock_guard lock(mutex_);
    return recorded_;
  }
  size_t frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
  }

 private:
  std::string name_ = "recorder";
  mutable std::mutex mutex_;
  Frame recorded_;
  size_t frames_ = 0;
};

}  // namespace tvx::media::test
