/*
 * Holds the codec priority table and pushes it into the stack with one codec_set_priority call per
 * entry, in table order.
 */
#include "app/shell/codec_priorities.h"

#include <array>

#include "stack/ua/ua.h"

namespace tvx::app {

namespace {
constexpr std::array<CodecPriority, 12> kTable{{
    {"speex", 0},
    {"GSM", 0},
    {"iLBC", 0},
    {"G7221", 0},
    {"G728", 0},
    {"G726-32", 0},
    {"G723", 0},
    {"G722", 0},
    {"red", 0},
    {"G729", 254},
    {"PCMA", 253},
    {"PCMU", 252},
}};
}  // namespace

std::span<const CodecPriority> codec_priority_table() { return kTable; }

void apply_codec_priorities(bool rtp_red) {
  for (const CodecPriority& codec : kTable) {
    const bool is_red = codec.id == "red";
    // Only "red" with rtp_red set gets 255, which puts it above G729's 254; otherwise its 0
    // disables it.
    ua::codec_set_priority(codec.id, is_red && rtp_red ? kRedPriorityOn : codec.priority);
  }
}

}  // namespace tvx::app
