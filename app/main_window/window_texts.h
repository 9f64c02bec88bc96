#pragma once
// What the main window and the tray balloon show, computed from the application's state.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/store/app_state.h"

namespace tvx::app {

struct StatusLine {
  std::string text;
  bool registration_indicator_enabled = true;  // enabled while the default is not online
};

// "N/A" without a default extension; otherwise the default's user label, followed by
// ", " and its status text while it is not online.
StatusLine status_line(const AccountSlots& slots, int32_t default_slot);

// One line "user@server status mark\n" per slot with a user label, where mark is
// "[*Default]" for the default extension and empty otherwise. Each line keeps at most 63
// bytes (an over-long line is cut before its line feed); the text at most 255 bytes.
std::string tray_balloon_text(const AccountSlots& slots);

// The call progress line while the call clock runs: "Call Established: hh:mm:ss".
std::string call_clock_text(int32_t seconds);

// The number a click on the incoming note takes for a redial: the note's text (at most
// its first 127 bytes) up to its first blank, when the note is longer than 10 bytes and
// no call is current. Nothing otherwise.
std::optional<std::string> number_from_incoming_note(std::string_view note, int32_t current_call);

// The longest prefix of text of at most max_bytes that does not split a UTF-8 character.
std::string_view cut_utf8(std::string_view text, std::size_t max_bytes);

}  // namespace tvx::app
