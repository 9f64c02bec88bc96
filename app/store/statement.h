#pragma once
// Composing and running statements on the configuration database.
//
// A statement is at most kMaxStatementLength characters. One that would be longer (only
// possible with stored values longer than the Extension page accepts) is refused whole:
// it is logged by its label, never run cut, and its values are never printed.
#include <cstddef>
#include <optional>
#include <string>

struct sqlite3;

namespace tvx::app {

constexpr std::size_t kMaxStatementLength = 255;

// Log sender of the store.
inline constexpr char kStoreSender[] = ".\\tvx_store";

// Fills an sqlite3_mprintf format (%q for text inside quotes, %d for numbers). Returns no
// text when the result would exceed kMaxStatementLength or memory runs out.
std::optional<std::string> compose_statement(const char* label, const char* format, ...);

// Runs a write (no callback, no error text). Returns true when SQLite reports success;
// callers that follow the "results are ignored" rule simply drop it.
bool exec_statement(sqlite3* db, const std::string& statement);

}  // namespace tvx::app
