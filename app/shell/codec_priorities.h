#pragma once
// The codecs the softphone offers and their order: G.729, A-law, mu-law, and "red" ahead
// of them all when redundant audio is on; every other codec of the stack is disabled.
#include <cstdint>
#include <span>
#include <string_view>

namespace tvx::app {

struct CodecPriority {
  std::string_view id;  // selects every codec whose id begins with it, ignoring case
  uint8_t priority;     // 0 disables
};

constexpr uint8_t kRedPriorityOn = 255;

// The table in the order it is applied; "red" carries its priority when off (0).
std::span<const CodecPriority> codec_priority_table();

// Applies the table, "red" with 255 when rtp_red is set; results are not looked at.
void apply_codec_priorities(bool rtp_red);

}  // namespace tvx::app
