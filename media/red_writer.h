#pragma once
// The redundant-block writer of the transmit step, and the process-wide history it keeps.
//
// Every encoded payload sent under payload type 104 is rewritten into
//   0x92 0x02 0x80 0x14 0x12 | 20 bytes of the previous payload | the payload
// (one RFC 2198 block header: block PT 18, timestamp offset 160, length 20; then the
// primary header, PT 18). The history is shared by every stream of the process and is
// used only on the bridge's clock thread, so it has no lock.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tvx::red {

constexpr size_t kHistorySize = 128;
constexpr size_t kBlockLength = 20;
constexpr size_t kBlockHeaderSize = 5;
constexpr size_t kWrapSize = kBlockHeaderSize + kBlockLength;  // 25 bytes ahead of the payload
constexpr std::array<uint8_t, kBlockHeaderSize> kBlockHeader = {0x92, 0x02, 0x80, 0x14, 0x12};

// The history: zero at process start, never cleared by a call's end.
extern std::array<uint8_t, kHistorySize> red_prev_payload;  // the last payload sent, zero behind it
extern int32_t red_prev_len;                                // its length; 0 after an empty frame
extern std::array<uint8_t, kHistorySize> red_block_buf;     // the block of the packet being sent

// Runs for every encoded payload before the RTP header is made. packet is the whole packet
// buffer, the payload at offset 12 with payload_len bytes. Returns the payload length to
// send: payload_len + 25 for payload type 104 (0 when the payload was empty), payload_len
// unchanged for every other payload type.
size_t red_write_block(unsigned tx_pt, std::span<uint8_t> packet, size_t payload_len);

}  // namespace tvx::red
