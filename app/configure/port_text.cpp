/*
 * Reads a typed port as the C library's text-to-integer conversion does, clamps it to the signed
 * 32-bit range, and then keeps its low 16 bits.
 */
#include "app/configure/port_text.h"

#include <limits>

namespace tvx::app {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int32_t leading_integer(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && is_blank(text[at])) ++at;
  bool negative = false;
  // Only one sign is taken, so "+-5" has no digits after the sign and gives 0.
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  // Accumulates the magnitude and stops growing once it passes the 32-bit range.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t magnitude = 0;
  for (; at < text.size() && is_digit(text[at]); ++at) {
    // Past kLimit the remaining digits are still consumed but no longer added, so the magnitude
    // stays below 10 * kLimit + 10 and cannot overflow int64.
    if (magnitude <= kLimit) magnitude = magnitude * 10 + (text[at] - '0');
  }
  const int64_t value = negative ? -magnitude : magnitude;
  // For example, "99999999999" gives the int32 maximum and "-2147483649" gives the int32 minimum.
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace

uint16_t port_from_text(std::string_view text, uint16_t default_port) {
  // "70000" gives 70000 & 0xFFFF = 4464, "-1" gives 65535, and "65536" or "abc" give 0, which
  // becomes default_port.
  const auto port = static_cast<uint16_t>(static_cast<uint32_t>(leading_integer(text)) & 0xFFFFu);
  return port != 0 ? port : default_port;
}

}  // namespace tvx::app
