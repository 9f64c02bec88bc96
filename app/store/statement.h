#pragma once
// Composing and running statements on the configuration database.
//
// A statement is at most kMaxStatementLength characters, room for every statement with its
// values at their longest, each quote in them doubled. One that would be longer (a history
// number longer than any that a call gives) is refused whole: it is logged by its label,
// never run cut, and its values are never printed.
#include <cstddef>
#include <optional>
#include <string>

struct sqlite3;

namespace tvx::app {

constexpr std::size_t kMaxStatementLength = 1023;

// Log sender of the store.
inline constexpr char kStoreSender[] = ".\\tvx_store";

// Fills an sqlite3_mprintf format (%q for text inside quotes, %d for numbers). Returns no
// text when the result would exceed kMaxStatementLength or memory runs out.
std::optional<std::string> compose_statement(const char* label, const char* format, ...);

// Runs a write (no callback). Returns true when SQLite reports success; a failure is logged
// with the label and SQLite's message (never the statement, which may hold a password).
bool exec_statement(sqlite3* db, const char* label, const std::string& statement);

}  // namespace tvx::app
