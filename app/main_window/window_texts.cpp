/*
 * Turns the account slots, the call clock and the incoming note into the texts the main window and
 * the tray show, within byte limits. cut_utf8 does the UTF-8-aware trimming: tray_balloon_text and
 * number_from_incoming_note pass their strings through it, while status_line and call_clock_text
 * are bounded by fixed snprintf buffers. Each function reads only what it is passed, so they can
 * be called in any order.
 */
#include "app/main_window/window_texts.h"

#include <cstdio>

#include "app/store/duration.h"
#include "app/shell/texts.h"

namespace tvx::app {

namespace {
constexpr std::size_t kBalloonLineMax = 63;
constexpr std::size_t kBalloonGatherMax = 511;
constexpr std::size_t kBalloonInfoMax = 255;
constexpr std::size_t kNoteReadMax = 127;
constexpr std::size_t kNoteMinLength = 10;  // a note must be longer than this

// UTF-8 continuation bytes have the form 10xxxxxx, so a cut may only fall just before a byte that
// is not one.
bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

std::string_view cut_utf8(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // text[max_bytes] exists because size exceeds max_bytes; stepping back while that byte continues
  // a character puts the cut at a character start. Example: "aé" (61 C3 A9) with max 2 sees A9 at
  // index 2, backs to 1 and returns "a".
  std::size_t length = max_bytes;
  while (length > 0 && is_continuation_byte(text[length])) --length;
  return text.substr(0, length);
}

StatusLine status_line(const AccountSlots& slots, int32_t default_slot) {
  // Covers -1 for no default as well as any index past the last slot.
  if (default_slot < 0 || default_slot >= kAccountSlotCount) return {text::kNoDefaultExtension, true};
  const AccountSlot& slot = slots[static_cast<std::size_t>(default_slot)];
  char buffer[128];
  if (slot.online) {
    std::snprintf(buffer, sizeof buffer, "%s", slot.label_user.c_str());
  } else {
    std::snprintf(buffer, sizeof buffer, "%s, %s", slot.label_user.c_str(), slot.status.c_str());
  }
  return {buffer, !slot.online};
}

std::string tray_balloon_text(const AccountSlots& slots) {
  std::string text;
  for (const AccountSlot& slot : slots) {
    if (slot.label_user.empty()) continue;
    std::string line = std::string(slot.label_user.view()) + "@" + std::string(slot.reg_srv.view()) + " " +
                       std::string(slot.status.view()) + " " + (slot.is_default ? text::kDefaultMark : "");
    // Cut to 62 bytes so that the line and its line feed take at most 63.
    line = std::string(cut_utf8(line, kBalloonLineMax - 1)) + "\n";
    // Stops at the first line that would pass 511 bytes, so later slots are dropped even when
    // their lines are shorter.
    if (text.size() + line.size() > kBalloonGatherMax) break;
    text += line;
  }
  // This final cut may end inside a line, leaving it without its line feed.
  return std::string(cut_utf8(text, kBalloonInfoMax));
}

std::string call_clock_text(int32_t seconds) {
  char clock[kDurationTextSize];
  format_duration(seconds, clock);
  char line[64];
  std::snprintf(line, sizeof line, text::kCallEstablished, clock);
  return line;
}

std::optional<std::string> number_from_incoming_note(std::string_view note, int32_t current_call) {
  note = cut_utf8(note, kNoteReadMax);
  // Example: "5551234567 calling" is 18 bytes, more than 10, and with no current call yields
  // "5551234567".
  if (note.size() <= kNoteMinLength || current_call != kNoHandle) return std::nullopt;
  // Without a blank, find returns npos and substr keeps the whole note.
  return std::string(note.substr(0, note.find(' ')));
}

}  // namespace tvx::app
