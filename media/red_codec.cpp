/*
 * Derives the "red" codec entry from the G.729 entry under payload type 104.
 */
#include "media/red_codec.h"

#include "stack/media/codec_g729.h"

namespace tvx::red {

media::CodecDesc red_codec_desc() {
  media::CodecDesc desc = media::g729_codec_desc();
  desc.encoding = "red";
  desc.pt = kRedPayloadType;
  // G.729's format parameters are not carried over.
  desc.fmtp.clear();
  desc.create = [](bool vad) { return media::make_g729_codec(vad, false); };
  return desc;
}

}  // namespace tvx::red
