/*
 * G.711 mu-law and A-law codecs built from one template over the sample conversion functions.
 * encode maps each sample to one byte, decode maps the bytes back and records the frame, and
 * conceal replays the recorded frame at a falling gain. The two public functions return table rows
 * for payload types 0 and 8, whose create hook builds a fresh instance and ignores the
 * voice-activity flag.
 */
#include "stack/media/codec_g711.h"

#include <algorithm>
#include <array>

#include "stack/media/g711.h"

namespace tvx::media {
namespace {

constexpr unsigned kFrameSamples = 80;

// G.711 has no concealment of its own: a lost frame repeats the last good one, fading out
// over a few frames so that a long gap ends in silence.
class FadingRepeat {
 public:
  void remember(std::span<const int16_t> pcm) {
    std::copy_n(pcm.begin(), std::min(pcm.size(), last_.size()), last_.begin());
    gain_ = 1.0f;
  }
  void fill(std::span<int16_t> pcm) {
    // The gain drops before each filled frame, so consecutive losses play at 0.6, 0.36 and 0.216
    // of the last frame; before any frame has been decoded, gain_ is 0 and the fill is silence.
    gain_ *= 0.6f;
    for (size_t i = 0; i < pcm.size(); ++i) {
      pcm[i] = static_cast<int16_t>(static_cast<float>(last_[i % last_.size()]) * gain_);
    }
  }

 private:
  std::array<int16_t, kFrameSamples> last_{};
  float gain_ = 0.0f;
};

template <uint8_t (*Encode)(int16_t), int16_t (*Decode)(uint8_t)>
class G711Codec final : public Codec {
 public:
  status_t encode(std::span<const int16_t> pcm, std::span<uint8_t> out, size_t* out_len) override {
    // One byte per sample: 160 samples need at least 160 bytes of out.
    if (out.size() < pcm.size()) return base::kErrTooSmall;
    for (size_t i = 0; i < pcm.size(); ++i) out[i] = Encode(pcm[i]);
    *out_len = pcm.size();
    return base::kSuccess;
  }
  status_t decode(std::span<const uint8_t> frame, std::span<int16_t> pcm) override {
    const size_t n = std::min(frame.size(), pcm.size());
    for (size_t i = 0; i < n; ++i) pcm[i] = Decode(frame[i]);
    // A short frame leaves its tail silent, and this padded result is what concealment later
    // repeats.
    std::fill(pcm.begin() + static_cast<std::ptrdiff_t>(n), pcm.end(), int16_t{0});
    plc_.remember(pcm);
    return base::kSuccess;
  }
  void conceal(std::span<int16_t> pcm) override { plc_.fill(pcm); }

 private:
  FadingRepeat plc_;
};

CodecDesc g711_desc(const char* encoding, unsigned pt) {
  CodecDesc desc;
  desc.encoding = encoding;
  desc.pt = pt;
  desc.samples_per_frame = kFrameSamples;
  desc.frames_per_packet = 2;
  desc.def_bitrate = 64000;
  desc.max_bitrate = 64000;
  desc.frame_bytes = kFrameSamples;
  return desc;
}

}  // namespace

CodecDesc pcmu_codec_desc() {
  CodecDesc desc = g711_desc("PCMU", 0);
  desc.create = [](bool) -> std::unique_ptr<Codec> {
    return std::make_unique<G711Codec<g711::linear_to_ulaw, g711::ulaw_to_linear>>();
  };
  return desc;
}

CodecDesc pcma_codec_desc() {
  CodecDesc desc = g711_desc("PCMA", 8);
  desc.create = [](bool) -> std::unique_ptr<Codec> {
    return std::make_unique<G711Codec<g711::linear_to_alaw, g711::alaw_to_linear>>();
  };
  return desc;
}

}  // namespace tvx::media
