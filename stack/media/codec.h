#pragma once
// Speech codecs of the media engine. A codec description is one row of the codec table;
// a Codec object is one encoder/decoder pair created for one stream.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "stack/base/status.h"

namespace tvx::media {

using base::status_t;

// The most frames a codec split yields from one payload.
constexpr unsigned kMaxFramesPerSplit = 16;

// One frame of a received payload, as the codec split it.
struct RxFrame {
  const uint8_t* buf = nullptr;
  size_t size = 0;
  uint64_t timestamp = 0;
};

class Codec {
 public:
  virtual ~Codec() = default;

  // Encodes one packet's audio (a whole number of frames) into out; *out_len receives the
  // payload length, which may be 0 when nothing is to be sent.
  virtual status_t encode(std::span<const int16_t> pcm, std::span<uint8_t> out, size_t* out_len) = 0;
  // Decodes one frame into pcm (one frame's samples).
  virtual status_t decode(std::span<const uint8_t> frame, std::span<int16_t> pcm) = 0;
  // Fills pcm (one frame's samples) in place of a frame that was lost.
  virtual void conceal(std::span<int16_t> pcm) = 0;
};

struct CodecDesc {
  std::string encoding;  // "PCMU", "G729", "red" ...
  unsigned pt = 0;
  unsigned clock_rate = 8000;
  unsigned channels = 1;
  unsigned samples_per_frame = 80;
  unsigned frames_per_packet = 2;
  unsigned def_bitrate = 64000;
  unsigned max_bitrate = 64000;
  size_t frame_bytes = 80;  // bytes of one frame at the default bit rate: the split size
  std::string fmtp;
  // Creates a codec instance; vad selects voice-activity detection where the coder has it.
  std::function<std::unique_ptr<Codec>(bool vad)> create;

  std::string id() const;  // "PCMU/8000/1"
  unsigned frame_ms() const { return samples_per_frame * 1000 / clock_rate; }
};

// Splits a payload into frames of desc.frame_bytes (a shorter rest becomes a last, short
// frame), frame i timed at timestamp + samples_per_frame * i. At most max_frames frames
// (the rest of a longer payload is left out); *count receives their number.
status_t codec_split(const CodecDesc& desc, std::span<const uint8_t> payload, uint64_t timestamp, RxFrame* frames,
                     unsigned max_frames, unsigned* count);

}  // namespace tvx::media
