#pragma once
// Telephone events (RFC 4733): DTMF digits as event codes and the 4-byte event payload.
#include <cstdint>
#include <optional>
#include <span>

namespace tvx::media {

// "0"-"9" -> 0-9, "*" -> 10, "#" -> 11, "A"-"D" (either case) -> 12-15.
std::optional<uint8_t> dtmf_event_code(char digit);
// The digit of an event code 0-15.
char dtmf_digit(uint8_t event);

struct TelephoneEvent {
  uint8_t event = 0;
  bool end = false;
  uint8_t volume = 10;  // -dBm0
  uint16_t duration = 0;  // timestamp units
};

void telephone_event_write(const TelephoneEvent& ev, std::span<uint8_t, 4> out);
// false when the payload is shorter than 4 bytes.
bool telephone_event_read(std::span<const uint8_t> payload, TelephoneEvent* out);

}  // namespace tvx::media
