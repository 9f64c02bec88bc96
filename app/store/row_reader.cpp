/*
 * Reads query results into destinations the caller supplies. prepare compiles the select, and
 * read_rows steps through it. For each row, read_rows gives the text of each known column to that
 * column's store callback and then calls after_row. decimal_value parses stored numbers with
 * clamping, and flag_column builds a non-zero test on top of it. The Statement owner finalizes the
 * statement on every return path.
 */
#include "app/store/row_reader.h"

#include <cctype>
#include <cstring>
#include <limits>
#include <memory>
#include <sqlite3.h>

#include "app/store/statement.h"
#include "stack/base/log.h"

namespace tvx::app {
namespace {

struct Finalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalizer>;

// Gives null for a null connection or for a select longer than SQLite's int length. A failed
// prepare is logged with the label.
Statement prepare(sqlite3* db, const char* label, std::string_view select) {
  if (db == nullptr || select.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return nullptr;
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, select.data(), static_cast<int>(select.size()), &raw, nullptr) != SQLITE_OK) {
    base::log::write(1, kStoreSender, "%s failed: %s", label, sqlite3_errmsg(db));
    sqlite3_finalize(raw);
    return nullptr;
  }
  return Statement(raw);
}

// Linear search in which the first exact match wins, so when a known name appears twice, only its
// first entry ever stores.
const KnownColumn* find_known(const char* name, std::span<const KnownColumn> known) {
  if (name == nullptr) return nullptr;
  const std::string_view column(name);
  for (const KnownColumn& candidate : known) {
    if (candidate.name == column) return &candidate;
  }
  return nullptr;
}

}  // namespace

int32_t decimal_value(const char* text) {
  if (text == nullptr) return 0;
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') {
    negative = *text == '-';
    ++text;
  }
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  int64_t magnitude = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    magnitude = magnitude * 10 + (*text - '0');
    // The cap of 2147483648 stops the magnitude from growing on long runs of digits. With a minus
    // sign, "-99999999999" then gives exactly INT32_MIN; a positive value is clamped to INT32_MAX
    // next.
    if (magnitude > -kMin) magnitude = -kMin;  // keeps the sum bounded; clamped below
  }
  const int64_t value = negative ? -magnitude : magnitude;
  if (value > kMax) return static_cast<int32_t>(kMax);
  return static_cast<int32_t>(value);
}

KnownColumn flag_column(std::string_view name, bool& destination) {
  return {name, [&destination](const char* text) { destination = decimal_value(text) != 0; }};
}

std::optional<int> read_rows(sqlite3* db, const char* label, std::string_view select,
                             std::span<const KnownColumn> known, const std::function<void()>& after_row) {
  const Statement statement = prepare(db, label, select);
  if (!statement) return std::nullopt;
  int rows = 0;
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    const int column_count = sqlite3_column_count(statement.get());
    for (int column = 0; column < column_count; ++column) {
      const KnownColumn* target = find_known(sqlite3_column_name(statement.get(), column), known);
      if (target == nullptr) continue;
      const unsigned char* value = sqlite3_column_text(statement.get(), column);
      // sqlite3_column_text renders integer and real values as text, so numeric columns reach
      // their destination through decimal_value.
      target->store(value != nullptr ? reinterpret_cast<const char*>(value) : "");
    }
    ++rows;
    if (after_row) after_row();
  }
  // Any step result other than DONE, such as a lock held past the timeout or a damaged file, drops
  // the row count. Rows read before it have already been stored into their destinations.
  if (rc != SQLITE_DONE) {
    base::log::write(1, kStoreSender, "%s failed: %s", label, sqlite3_errmsg(db));
    return std::nullopt;
  }
  return rows;
}

}  // namespace tvx::app
