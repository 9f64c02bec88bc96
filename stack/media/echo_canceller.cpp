/*
 * Wraps a speexdsp echo canceller sized to the frame length and to the tail in samples; cancel()
 * cleans the frame into a scratch buffer, then copies it over the captured frame.
 */
#include "stack/media/echo_canceller.h"

#include <algorithm>

#include <speex/speex_echo.h>

namespace tvx::media {

void EchoCanceller::StateDeleter::operator()(SpeexEchoState_* state) const { speex_echo_state_destroy(state); }

EchoCanceller::EchoCanceller(unsigned frame_samples, unsigned clock_rate, unsigned tail_ms)
    : frame_samples_(frame_samples),
      state_(speex_echo_state_init(static_cast<int>(frame_samples), static_cast<int>(clock_rate * tail_ms / 1000))),
      cleaned_(std::make_unique<int16_t[]>(frame_samples)) {
  auto rate = static_cast<int>(clock_rate);
  speex_echo_ctl(state_.get(), SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
}

EchoCanceller::~EchoCanceller() = default;

void EchoCanceller::cancel(std::span<int16_t> captured, std::span<const int16_t> played) {
  // A frame of another size leaves captured unchanged.
  if (captured.size() != frame_samples_ || played.size() != frame_samples_) return;
  speex_echo_cancellation(state_.get(), captured.data(), played.data(), cleaned_.get());
  std::copy_n(cleaned_.get(), frame_samples_, captured.begin());
}

}  // namespace tvx::media
