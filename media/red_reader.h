#pragma once
// The receiving side of the redundant block: RTP decoding that finds the block ahead of a
// payload of payload type 104, and the block reader that hands the block's frames to the
// jitter buffer behind the packet's own frames.
#include <span>

#include "stack/base/status.h"
#include "stack/media/codec.h"
#include "stack/media/rtp_packet.h"
#include "stack/media/stream_hooks.h"

namespace tvx::red {

using base::status_t;

// Where decoding has found the payload start (offset): for payload type 104 reads the block
// header there, sets red_ts_offset and red_block_len, and moves offset behind the header,
// the primary header byte and the block. kMediaErrRtpInvalidPacketLength when they do not
// fit in the datagram. Other payload types: red_block_len 0, offset unchanged.
status_t red_payload_start(std::span<const uint8_t> datagram, size_t* offset, media::RtpDecoded* out);

// RTP decoding of one datagram with the block rules: kMediaErrRtpInvalidVersion,
// kMediaErrRtpInvalidPacketLength or 0. For payload type 104 the payload is the primary
// payload alone; the block lies in the red_block_len bytes just before it.
status_t decode_rtp(std::span<const uint8_t> datagram, media::RtpDecoded* out);

// The block reader: when the packet has a block, splits it into at most 16 frames timed
// from the packet's timestamp minus red_ts_offset and appends them to list. Returns the
// block split's status ("Codec parse() error" is logged under stream_name when it fails),
// or split_status when no block is split (none in the packet, or one stamped before zero).
status_t red_read_block(const char* stream_name, const media::CodecDesc& codec, const media::RtpDecoded& packet,
                        media::RxFrameList& list, status_t split_status);

}  // namespace tvx::red
