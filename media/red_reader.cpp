#include "media/red_reader.h"

#include <algorithm>

#include "media/red_codec.h"

namespace tvx::red {

status_t red_payload_start(std::span<const uint8_t> datagram, size_t* offset, media::RtpDecoded* out) {
  out->red_block_len = 0;
  if ((datagram[1] & 0x7F) != kRedPayloadType) return base::kSuccess;
  if (datagram.size() < *offset + 5) return base::kMediaErrRtpInvalidPacketLength;
  // One block header: F bit and block PT (not read), 14-bit timestamp offset, 10-bit
  // length; then the primary header byte (not read).
  const uint8_t* p = datagram.data() + *offset;
  out->red_ts_offset = unsigned{p[1]} * 64 + p[2] / 4u;
  out->red_block_len = (p[2] % 4u) * 256 + p[3];
  *offset += 5 + out->red_block_len;
  if (*offset > datagram.size()) return base::kMediaErrRtpInvalidPacketLength;
  return base::kSuccess;
}

status_t decode_rtp(std::span<const uint8_t> datagram, media::RtpDecoded* out) {
  return media::rtp_decode(datagram, out, &red_payload_start);
}

status_t red_read_block(const char* stream_name, const media::CodecDesc& codec, const media::RtpDecoded& packet,
                        media::RxFrameList& list, status_t split_status) {
  if (packet.red_block_len == 0) return split_status;
  // Frames that would be stamped before time zero (just after the 32-bit timestamp
  // wrapped) have no meaningful slot: such a block is left out unsplit, so the primary
  // split stays the last one made.
  if (packet.header.ts < packet.red_ts_offset) return split_status;
  const uint64_t block_ts = uint64_t{packet.header.ts} - packet.red_ts_offset;
  const std::span<const uint8_t> block(packet.payload - packet.red_block_len, packet.red_block_len);
  const unsigned room = std::min(media::kMaxFramesPerSplit, media::RxFrameList::kCapacity - list.count);
  unsigned count = 0;
  const status_t status = media::codec_split(codec, block, block_ts, list.frames.data() + list.count, room, &count);
  if (status != base::kSuccess) {
    media::stream_perror(stream_name, "Codec parse() error", status);
    return status;
  }
  list.count += count;
  return status;
}

}  // namespace tvx::red
