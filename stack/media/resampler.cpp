/*
 * Converts mono 16-bit audio between two rates. Equal rates copy samples straight through. Other
 * rates use a speexdsp resampler made in the constructor at VoIP quality. A zero rate or a failed
 * init leaves no state, so process() then returns 0 and valid() reports false.
 */
#include "stack/media/resampler.h"

#include <algorithm>

#include <speex/speex_resampler.h>

namespace tvx::media {

namespace {
// Speex's "VoIP" quality: good enough for 8-kHz speech at a small CPU cost.
constexpr int kQuality = SPEEX_RESAMPLER_QUALITY_VOIP;
}  // namespace

void Resampler::StateDeleter::operator()(SpeexResamplerState_* state) const { speex_resampler_destroy(state); }

Resampler::Resampler(unsigned in_rate, unsigned out_rate) : in_rate_(in_rate), out_rate_(out_rate) {
  if (in_rate == out_rate || in_rate == 0 || out_rate == 0) return;
  int error = 0;
  state_.reset(speex_resampler_init(1, in_rate, out_rate, kQuality, &error));
  if (error != RESAMPLER_ERR_SUCCESS) state_.reset();
  // Without this the output starts with the filter's delay of silence.
  if (state_) speex_resampler_skip_zeros(state_.get());
}

Resampler::~Resampler() = default;

size_t Resampler::max_output(size_t in_samples) const {
  if (in_rate_ == 0) return 0;
  // Adds two samples of headroom over the exact ratio: 160 samples from 8000 to 48000 Hz allow 960
  // + 2 = 962.
  return in_samples * out_rate_ / in_rate_ + 2;
}

size_t Resampler::input_latency() const {
  if (!state_) return 0;
  return static_cast<size_t>(std::max(speex_resampler_get_input_latency(state_.get()), 0));
}

size_t Resampler::process(std::span<const int16_t> in, std::span<int16_t> out) {
  // Pass-through copies at most out.size() samples and drops the rest.
  if (in_rate_ == out_rate_) {
    const size_t n = std::min(in.size(), out.size());
    std::copy_n(in.begin(), n, out.begin());
    return n;
  }
  if (!state_) return 0;
  size_t written = 0;
  while (!in.empty() && written < out.size()) {
    auto in_len = static_cast<spx_uint32_t>(in.size());
    auto out_len = static_cast<spx_uint32_t>(out.size() - written);
    speex_resampler_process_int(state_.get(), 0, in.data(), &in_len, out.data() + written, &out_len);
    // Speex consumed and produced nothing, so looping again would spin forever.
    if (in_len == 0 && out_len == 0) break;
    in = in.subspan(in_len);
    written += out_len;
  }
  return written;
}

}  // namespace tvx::media
