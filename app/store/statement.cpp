/*
 * Composes statements with SQLite's printf and runs writes. Failures are logged by label only.
 */
#include "app/store/statement.h"

#include <cstdarg>
#include <cstring>
#include <memory>
#include <sqlite3.h>

#include "stack/base/log.h"

namespace tvx::app {
namespace {

struct SqliteFree {
  void operator()(char* text) const { sqlite3_free(text); }
};

}  // namespace

std::optional<std::string> compose_statement(const char* label, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The unique_ptr makes sqlite3_free run on every return path; a null result means the allocation
  // failed.
  std::unique_ptr<char, SqliteFree> text(sqlite3_vmprintf(format, args));
  va_end(args);
  if (!text) {
    base::log::write(1, kStoreSender, "%s refused: out of memory", label);
    return std::nullopt;
  }
  const std::size_t length = std::strlen(text.get());
  if (length > kMaxStatementLength) {
    // Only the label and the size: the text may hold a password.
    base::log::write(1, kStoreSender, "%s refused: %zu characters, at most %zu allowed", label, length,
                     kMaxStatementLength);
    return std::nullopt;
  }
  return std::string(text.get(), length);
}

bool exec_statement(sqlite3* db, const char* label, const std::string& statement) {
  // A null connection fails without logging anything.
  if (db == nullptr) return false;
  // There is no callback and no error-message out-parameter; on failure the message is read
  // afterwards from the connection with sqlite3_errmsg.
  if (sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  base::log::write(1, kStoreSender, "%s failed: %s", label, sqlite3_errmsg(db));
  return false;
}

}  // namespace tvx::app
