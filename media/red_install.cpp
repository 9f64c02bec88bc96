/*
 * Registers the red codec entry and installs its block writer and reader as stream hooks.
 */
#include "media/red_install.h"

#include "media/red_codec.h"
#include "media/red_reader.h"
#include "media/red_writer.h"
#include "stack/media/codec_manager.h"
#include "stack/media/stream_hooks.h"

namespace tvx::red {

void install() {
  media::codec_table_add(red_codec_desc());
  media::StreamHooks hooks;
  hooks.tx_encoded = &red_write_block;
  // Lets decoding step past the redundant block to the primary payload.
  hooks.rtp_payload_start = &red_payload_start;
  hooks.rx_frames = &red_read_block;
  media::set_stream_hooks(hooks);
}

}  // namespace tvx::red
