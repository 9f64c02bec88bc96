#pragma once
// The stack's logger: levels 0 (nothing) to 6 (everything), one optional log file, and a
// sender tag on every line. Process-wide, like the stack it belongs to.
#include <functional>
#include <string>
#include <string_view>

#include "stack/base/status.h"

namespace tvx::base::log {

constexpr int kMaxLevel = 6;
constexpr int kDefaultLevel = 5;

void set_level(int level);
int level();

// Writes further lines to this file (appending); an empty path stops writing to a file.
// Returns 120000 + errno when the file cannot be opened.
status_t set_file(const std::string& path);

// Lines also go to the console (stderr) at or below this level; -1 turns the console off.
void set_console_level(int level);

// Replaces the console with a sink, for tests; pass an empty function to restore it.
using Sink = std::function<void(int level, std::string_view sender, std::string_view text)>;
void set_sink(Sink sink);

// printf-style; written only when level <= the current level. A trailing "\n" of the text
// is the line's own end and is not doubled.
void write(int level, const char* sender, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

// An error line: "title: status text [status=code]" at level 1.
void perror(const char* sender, const char* title, status_t status);

}  // namespace tvx::base::log
