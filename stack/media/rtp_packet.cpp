/*
 * Decodes an RTP datagram in four steps. It reads the fixed header, then skips the CSRC list and
 * the header extension. An optional hook may then move the payload start further. Finally it
 * points payload into the datagram without copying. rtp_write_header writes the 12-byte fixed
 * header in network byte order.
 */
#include "stack/media/rtp_packet.h"

namespace tvx::media {

status_t rtp_decode(std::span<const uint8_t> datagram, RtpDecoded* out, RtpPayloadStartHook hook) {
  *out = RtpDecoded{};
  if (datagram.empty()) return base::kMediaErrRtpInvalidPacketLength;
  const uint8_t* p = datagram.data();
  // The version is checked before the length, so a one-byte datagram with a bad version reports
  // the version error.
  if ((p[0] & 0xC0) != 0x80) return base::kMediaErrRtpInvalidVersion;
  if (datagram.size() < kRtpHeaderSize) return base::kMediaErrRtpInvalidPacketLength;

  RtpHeader& h = out->header;
  h.padding = (p[0] & 0x20) != 0;
  h.extension = (p[0] & 0x10) != 0;
  h.csrc_count = p[0] & 0x0F;
  h.marker = (p[1] & 0x80) != 0;
  h.pt = p[1] & 0x7F;
  h.seq = static_cast<uint16_t>(p[2] << 8 | p[3]);
  h.ts = uint32_t{p[4]} << 24 | uint32_t{p[5]} << 16 | uint32_t{p[6]} << 8 | p[7];
  h.ssrc = uint32_t{p[8]} << 24 | uint32_t{p[9]} << 16 | uint32_t{p[10]} << 8 | p[11];

  size_t offset = kRtpHeaderSize + 4u * h.csrc_count;
  if (h.extension) {
    // The extension's 4-byte header holds its length in 32-bit words at bytes 2..3.
    if (offset + 4 > datagram.size()) return base::kMediaErrRtpInvalidPacketLength;
    const size_t words = size_t{p[offset + 2]} << 8 | p[offset + 3];
    // Example: no CSRCs and an extension of 2 words puts the payload at 12 + 4 + 8 = 24.
    offset += 4 + 4 * words;
  }
  if (offset > datagram.size()) return base::kMediaErrRtpInvalidPacketLength;

  if (hook) {
    const status_t status = hook(datagram, &offset, out);
    if (status != base::kSuccess) return status;
    // Checked again so payload_len, a size_t difference, cannot wrap below zero.
    if (offset > datagram.size()) return base::kMediaErrRtpInvalidPacketLength;
  }
  out->payload = p + offset;
  out->payload_len = datagram.size() - offset;
  return base::kSuccess;
}

void rtp_write_header(const RtpHeader& header, std::span<uint8_t, kRtpHeaderSize> out) {
  out[0] = 0x80;
  out[1] = static_cast<uint8_t>((header.marker ? 0x80 : 0) | (header.pt & 0x7F));
  out[2] = static_cast<uint8_t>(header.seq >> 8);
  out[3] = static_cast<uint8_t>(header.seq);
  out[4] = static_cast<uint8_t>(header.ts >> 24);
  out[5] = static_cast<uint8_t>(header.ts >> 16);
  out[6] = static_cast<uint8_t>(header.ts >> 8);
  out[7] = static_cast<uint8_t>(header.ts);
  out[8] = static_cast<uint8_t>(header.ssrc >> 24);
  out[9] = static_cast<uint8_t>(header.ssrc >> 16);
  out[10] = static_cast<uint8_t>(header.ssrc >> 8);
  out[11] = static_cast<uint8_t>(header.ssrc);
}

}  // namespace tvx::media
