#pragma once
// A count of seconds as "hh:mm:ss" (hours take as many digits as they need).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tvx::app {

// Room for the text of any 32-bit count, terminator included ("-596523:-14:-8").
constexpr std::size_t kDurationTextSize = 16;

// Writes "%02d:%02d:%02d" of hours, minutes and seconds (truncating division) into text,
// cut to fit. An empty text buffer gets nothing.
void format_duration(int32_t seconds, std::span<char> text);

std::string format_duration(int32_t seconds);

}  // namespace tvx::app
