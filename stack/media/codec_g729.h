#pragma once
// G.729 Annex A on bcg729: payload type 18, 10-ms frames of 10 bytes at 8000 bit/s.
#include <memory>

#include "stack/media/codec.h"

namespace tvx::media {

CodecDesc g729_codec_desc();

// A G.729 coder. end_packet_at_sid: a packet ends after a SID frame (only the payload type
// 18 glue does so; other entries on the same coder keep every frame).
std::unique_ptr<Codec> make_g729_codec(bool vad, bool end_packet_at_sid);

}  // namespace tvx::media
