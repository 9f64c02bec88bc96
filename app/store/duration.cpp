/*
 * Formats a count of seconds as hours, minutes and seconds, either into a caller's buffer or as a
 * string.
 */
#include "app/store/duration.h"

#include <array>
#include <cstdio>

namespace tvx::app {

void format_duration(int32_t seconds, std::span<char> text) {
  if (text.data() == nullptr || text.empty()) return;
  // snprintf cuts the text to the buffer and terminates it; 3725 gives 01:02:05, and -61 gives
  // 00:-1:-1 because division truncates toward zero.
  std::snprintf(text.data(), text.size(), "%02d:%02d:%02d", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

std::string format_duration(int32_t seconds) {
  std::array<char, kDurationTextSize> text{};
  format_duration(seconds, text);
  return text.data();
}

}  // namespace tvx::app
