/*
 * Maps DTMF digits to event codes and back, and packs or unpacks the 4-byte telephone-event
 * payload: the event, then the end flag in the top bit with the volume in the low six bits, then
 * the duration, high byte first.
 */
#include "stack/media/dtmf_event.h"

namespace tvx::media {

std::optional<uint8_t> dtmf_event_code(char digit) {
  if (digit >= '0' && digit <= '9') return static_cast<uint8_t>(digit - '0');
  if (digit == '*') return uint8_t{10};
  if (digit == '#') return uint8_t{11};
  // Letters follow the twelve other codes: 'C' is 12 + 2 = 14.
  if (digit >= 'A' && digit <= 'D') return static_cast<uint8_t>(12 + digit - 'A');
  if (digit >= 'a' && digit <= 'd') return static_cast<uint8_t>(12 + digit - 'a');
  return std::nullopt;
}

char dtmf_digit(uint8_t event) {
  static constexpr char kDigits[] = "0123456789*#ABCD";
  return event < 16 ? kDigits[event] : '?';
}

void telephone_event_write(const TelephoneEvent& ev, std::span<uint8_t, 4> out) {
  out[0] = ev.event;
  // The volume is masked to six bits, so 70 is written as 6.
  out[1] = static_cast<uint8_t>((ev.end ? 0x80 : 0) | (ev.volume & 0x3F));
  out[2] = static_cast<uint8_t>(ev.duration >> 8);
  out[3] = static_cast<uint8_t>(ev.duration);
}

bool telephone_event_read(std::span<const uint8_t> payload, TelephoneEvent* out) {
  if (payload.size() < 4) return false;
  out->event = payload[0];
  out->end = (payload[1] & 0x80) != 0;
  out->volume = payload[1] & 0x3F;
  out->duration = static_cast<uint16_t>(payload[2] << 8 | payload[3]);
  return true;
}

}  // namespace tvx::media
