/*
 * G.729 Annex A codec that wraps the bcg729 encoder and decoder channels, each owned by a
 * unique_ptr that closes it. encode runs the encoder on each full 80-sample frame and appends the
 * bytes it produces. decode chooses speech, SID or concealment from the frame size, and conceal
 * asks the decoder to synthesise an erased frame. A channel that failed to open leaves its pointer
 * null, and the methods then report an error or do nothing.
 */
#include "stack/media/codec_g729.h"

#include <algorithm>
#include <array>

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

namespace tvx::media {
namespace {

constexpr unsigned kFrameSamples = 80;
constexpr size_t kFrameBytes = 10;  // 8000 bit/s
constexpr size_t kSidBytes = 2;

struct EncoderCloser {
  void operator()(bcg729EncoderChannelContextStruct* ctx) const { closeBcg729EncoderChannel(ctx); }
};
struct DecoderCloser {
  void operator()(bcg729DecoderChannelContextStruct* ctx) const { closeBcg729DecoderChannel(ctx); }
};

class G729Codec final : public Codec {
 public:
  G729Codec(bool vad, bool end_packet_at_sid)
      : encoder_(initBcg729EncoderChannel(vad ? 1 : 0)),
        decoder_(initBcg729DecoderChannel()),
        end_packet_at_sid_(end_packet_at_sid) {}

  status_t encode(std::span<const int16_t> pcm, std::span<uint8_t> out, size_t* out_len) override {
    *out_len = 0;
    if (!encoder_) return base::kErrNoMemory;
    size_t written = 0;
    // Trailing samples short of a full frame are ignored; 160 samples of speech give two frames
    // and 20 bytes.
    for (size_t pos = 0; pos + kFrameSamples <= pcm.size(); pos += kFrameSamples) {
      // On this error *out_len stays 0, even when earlier frames were already written.
      if (out.size() - written < kFrameBytes) return base::kErrTooSmall;
      uint8_t length = 0;
      bcg729Encoder(encoder_.get(), pcm.data() + pos, out.data() + written, &length);
      written += length;
      // With end_packet_at_sid, a SID frame closes the packet and any later frames in pcm are not
      // encoded.
      if (end_packet_at_sid_ && length == kSidBytes) break;
    }
    *out_len = written;
    return base::kSuccess;
  }

  status_t decode(std::span<const uint8_t> frame, std::span<int16_t> pcm) override {
    if (!decoder_ || pcm.size() < kFrameSamples) return base::kErrInvalidArg;
    // A frame's size tells its kind: 10 bytes speech, 2 bytes SID; the 6400 and 11800
    // bit/s rates (8 and 15 bytes) are not decodable here and count as not transmitted.
    if (frame.size() == kFrameBytes || frame.size() == kSidBytes) {
      std::array<uint8_t, kFrameBytes> bits{};
      // The fixed 10-byte buffer also takes a 2-byte SID frame, with the rest left zero.
      std::copy(frame.begin(), frame.end(), bits.begin());
      const uint8_t sid = frame.size() == kSidBytes ? 1 : 0;
      bcg729Decoder(decoder_.get(), bits.data(), static_cast<uint8_t>(frame.size()), 0, sid, 0, pcm.data());
    } else {
      conceal(pcm);
    }
    return base::kSuccess;
  }

  void conceal(std::span<int16_t> pcm) override {
    if (!decoder_ || pcm.size() < kFrameSamples) return;
    std::array<uint8_t, kFrameBytes> no_bits{};
    // A zero-length bitstream with the erasure flag set makes the decoder synthesise the frame.
    bcg729Decoder(decoder_.get(), no_bits.data(), 0, 1, 0, 0, pcm.data());
  }

 private:
  std::unique_ptr<bcg729EncoderChannelContextStruct, EncoderCloser> encoder_;
  std::unique_ptr<bcg729DecoderChannelContextStruct, DecoderCloser> decoder_;
  bool end_packet_at_sid_;
};

}  // namespace

std::unique_ptr<Codec> make_g729_codec(bool vad, bool end_packet_at_sid) {
  return std::make_unique<G729Codec>(vad, end_packet_at_sid);
}

CodecDesc g729_codec_desc() {
  CodecDesc desc;
  desc.encoding = "G729";
  desc.pt = 18;
  desc.samples_per_frame = kFrameSamples;
  desc.frames_per_packet = 2;
  desc.def_bitrate = 8000;
  desc.max_bitrate = 11800;
  desc.frame_bytes = kFrameBytes;
  desc.create = [](bool vad) { return make_g729_codec(vad, true); };
  return desc;
}

}  // namespace tvx::media
