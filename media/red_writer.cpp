#include "media/red_writer.h"

#include <algorithm>
#include <cstring>

#include "media/red_codec.h"
#include "stack/media/rtp_packet.h"

namespace tvx::red {

std::array<uint8_t, kHistorySize> red_prev_payload{};
int32_t red_prev_len = 0;
std::array<uint8_t, kHistorySize> red_block_buf{};

size_t red_write_block(unsigned tx_pt, std::span<uint8_t> packet, size_t payload_len) {
  if (tx_pt != kRedPayloadType) return payload_len;
  constexpr size_t kPayloadAt = media::kRtpHeaderSize;
  if (packet.size() < kPayloadAt + kWrapSize) return 0;  // no room for the block at all
  if (payload_len == 0) {
    red_prev_len = 0;
    red_prev_payload.fill(0);
    return 0;
  }
  // A payload that would not fit behind the block loses its tail (red's is 20 bytes, so
  // this only guards the buffer).
  payload_len = std::min(payload_len, packet.size() - kPayloadAt - kWrapSize);

  // The block is taken from the history before the current payload replaces it.
  red_block_buf.fill(0);
  std::memcpy(red_block_buf.data(), red_prev_payload.data(), static_cast<size_t>(red_prev_len));
  const size_t recorded = std::min(payload_len, kHistorySize);
  red_prev_payload.fill(0);
  std::memcpy(red_prev_payload.data(), packet.data() + kPayloadAt, recorded);
  red_prev_len = static_cast<int32_t>(recorded);

  std::memmove(packet.data() + kPayloadAt + kWrapSize, packet.data() + kPayloadAt, payload_len);
  std::copy(kBlockHeader.begin(), kBlockHeader.end(), packet.begin() + kPayloadAt);
  std::copy_n(red_block_buf.begin(), kBlockLength, packet.begin() + kPayloadAt + kBlockHeaderSize);
  return payload_len + kWrapSize;
}

}  // namespace tvx::red
