#pragma once
// The codec "red": the G.729 Annex A coder registered a second time under payload type 104.
// Its packets carry the previous packet's payload as a redundant block (red_writer.h,
// red_reader.h).
#include "stack/media/codec.h"

namespace tvx::red {

constexpr unsigned kRedPayloadType = 104;

// The codec table entry "red/8000/1": the "G729" entry in every field but the name and the
// payload type; every frame the coder yields stays in the packet.
media::CodecDesc red_codec_desc();

}  // namespace tvx::red
