#pragma once
// Mono 16-bit sample-rate conversion (speexdsp) between a sound device and the bridge.
#include <cstdint>
#include <memory>
#include <span>

struct SpeexResamplerState_;

namespace tvx::media {

class Resampler {
 public:
  // Equal rates pass samples through unchanged.
  Resampler(unsigned in_rate, unsigned out_rate);
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  bool valid() const { return in_rate_ == out_rate_ || state_ != nullptr; }
  unsigned in_rate() const { return in_rate_; }
  unsigned out_rate() const { return out_rate_; }

  // Converts all of in; returns how many samples were written to out, which must hold
  // at least max_output(in.size()).
  size_t process(std::span<const int16_t> in, std::span<int16_t> out);
  size_t max_output(size_t in_samples) const;
  // Input samples held back inside the filter; that many zeros push the last real
  // samples out.
  size_t input_latency() const;

 private:
  struct StateDeleter {
    void operator()(SpeexResamplerState_* state) const;
  };

  unsigned in_rate_;
  unsigned out_rate_;
  std::unique_ptr<SpeexResamplerState_, StateDeleter> state_;
};

}  // namespace tvx::media
