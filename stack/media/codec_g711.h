#pragma once
// The G.711 codecs: PCMU (payload type 0) and PCMA (payload type 8), 10-ms frames.
#include "stack/media/codec.h"

namespace tvx::media {

CodecDesc pcmu_codec_desc();
CodecDesc pcma_codec_desc();

}  // namespace tvx::media
