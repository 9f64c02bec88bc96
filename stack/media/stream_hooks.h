#pragma once
// Seams in the stream's transmit and receive steps and in RTP decoding, for modules outside
// the stack. Process-wide; install them before the stack is created. Each hook is optional.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "stack/media/codec.h"
#include "stack/media/rtp_packet.h"

namespace tvx::media {

// The frames of one received packet, in the order they go into the jitter buffer.
struct RxFrameList {
  static constexpr unsigned kCapacity = 2 * kMaxFramesPerSplit;
  std::array<RxFrame, kCapacity> frames{};
  unsigned count = 0;
};

// Transmit step, after the codec has encoded one packet's audio into packet at offset 12
// (payload_len bytes) and before the RTP header is made. Returns the payload length to
// send (0: nothing is sent for this packet). packet is the whole packet buffer.
using TxEncodedHook = size_t (*)(unsigned tx_pt, std::span<uint8_t> packet, size_t payload_len);

// Receive step, after the primary payload has been split into list and before the frames
// are put into the jitter buffer. split_status is the primary split's status; the hook
// returns the status of the last split made. Runs with the stream's jitter-buffer lock held.
using RxFramesHook = status_t (*)(const char* stream_name, const CodecDesc& codec, const RtpDecoded& packet,
                                  RxFrameList& list, status_t split_status);

struct StreamHooks {
  TxEncodedHook tx_encoded = nullptr;
  RtpPayloadStartHook rtp_payload_start = nullptr;
  RxFramesHook rx_frames = nullptr;
};

void set_stream_hooks(const StreamHooks& hooks);
StreamHooks stream_hooks();

// A stream's error line, "title: status text [err:code]" at level 4 under the stream's name;
// for the stream's own steps and the hooks that run inside them. A peer can cause one with
// each packet, so a line that floods is limited (repeat_limiter.h).
void stream_perror(const char* stream_name, const char* title, status_t status);

}  // namespace tvx::media
