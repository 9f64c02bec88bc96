/*
 * Builds codec ids and cuts a received payload into frame views that point into the payload
 * itself.
 */
#include "stack/media/codec.h"

#include <algorithm>

namespace tvx::media {

std::string CodecDesc::id() const {
  return encoding + "/" + std::to_string(clock_rate) + "/" + std::to_string(channels);
}

status_t codec_split(const CodecDesc& desc, std::span<const uint8_t> payload, uint64_t timestamp, RxFrame* frames,
                     unsigned max_frames, unsigned* count) {
  *count = 0;
  // A zero frame size would never advance through the payload.
  if (desc.frame_bytes == 0) return base::kErrInvalidArg;
  size_t pos = 0;
  unsigned n = 0;
  while (pos < payload.size() && n < max_frames) {
    // With frame_bytes 10 and 80 samples per frame, a 25-byte payload at timestamp 1000 gives 10
    // bytes at 1000, 10 at 1080 and 5 at 1160.
    const size_t size = std::min(desc.frame_bytes, payload.size() - pos);
    frames[n] = RxFrame{payload.data() + pos, size, timestamp + uint64_t{desc.samples_per_frame} * n};
    pos += size;
    ++n;
  }
  *count = n;
  return base::kSuccess;
}

}  // namespace tvx::media
