#pragma once
// RTP packets (RFC 3550): decoding a received datagram and writing the fixed header.
#include <cstddef>
#include <cstdint>
#include <span>

#include "stack/base/status.h"

namespace tvx::media {

using base::status_t;

constexpr size_t kRtpHeaderSize = 12;

struct RtpHeader {
  bool marker = false;
  uint8_t pt = 0;
  uint16_t seq = 0;
  uint32_t ts = 0;
  uint32_t ssrc = 0;
  uint8_t csrc_count = 0;
  bool extension = false;
  bool padding = false;
};

// The result of decoding one datagram.
struct RtpDecoded {
  RtpHeader header;
  const uint8_t* payload = nullptr;  // inside the datagram
  size_t payload_len = 0;
  // A redundant block (RFC 2198) ahead of the payload, when a payload-start hook found one:
  // its timestamp offset and length; the block lies in the red_block_len bytes just before
  // the payload. red_block_len is 0 when the packet carries no block.
  unsigned red_ts_offset = 0;
  unsigned red_block_len = 0;
};

// Called where decoding has found the start of the payload (offset into the datagram, not
// beyond its end): may move *offset further and fill the block fields of *out.
using RtpPayloadStartHook = status_t (*)(std::span<const uint8_t> datagram, size_t* offset, RtpDecoded* out);

// Decodes one datagram: kMediaErrRtpInvalidVersion when it is not version 2,
// kMediaErrRtpInvalidPacketLength when the header (CSRC list, extension) or what the hook
// asks for does not fit. The payload starts behind the CSRC list and the header extension.
status_t rtp_decode(std::span<const uint8_t> datagram, RtpDecoded* out, RtpPayloadStartHook hook = nullptr);

// Writes a 12-byte fixed header (version 2, no padding, extension or CSRC) into out.
void rtp_write_header(const RtpHeader& header, std::span<uint8_t, kRtpHeaderSize> out);

}  // namespace tvx::media
