#pragma once
// Acoustic echo cancellation (speexdsp) of the microphone's 8000-Hz frames against what
// the speaker played.
#include <cstdint>
#include <memory>
#include <span>

struct SpeexEchoState_;

namespace tvx::media {

class EchoCanceller {
 public:
  EchoCanceller(unsigned frame_samples, unsigned clock_rate, unsigned tail_ms);
  ~EchoCanceller();
  EchoCanceller(const EchoCanceller&) = delete;
  EchoCanceller& operator=(const EchoCanceller&) = delete;

  // Removes the echo of played from captured, in place. Both spans hold frame_samples.
  void cancel(std::span<int16_t> captured, std::span<const int16_t> played);

 private:
  struct StateDeleter {
    void operator()(SpeexEchoState_* state) const;
  };

  unsigned frame_samples_;
  std::unique_ptr<SpeexEchoState_, StateDeleter> state_;
  std::unique_ptr<int16_t[]> cleaned_;
};

}  // namespace tvx::media
