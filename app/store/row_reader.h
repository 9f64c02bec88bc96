#pragma once
// The one way rows are read back: every value as text, taken by exact column name.
//
// For each row, each result column is compared with the reader's known names in order; a
// column matches only when its name is equal character for character (case and length).
// A matching value is handed over as text, NULL as the empty text; unknown columns are
// skipped, and a known column the result lacks leaves its destination as it was.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

#include "app/store/fixed_text.h"

struct sqlite3;

namespace tvx::app {

// Decimal conversion of a stored number: optional leading white space and sign, then the
// digits up to the first other character; 0 when there are none. Values beyond 32 bits
// stay at the nearest 32-bit limit.
int32_t decimal_value(const char* text);

struct KnownColumn {
  std::string_view name;
  std::function<void(const char* text)> store;  // text is never null
};

// A number stored truncated to the destination's width (300 into 8 bits is 44).
template <typename Integer>
KnownColumn number_column(std::string_view name, Integer& destination) {
  static_assert(!std::is_same_v<Integer, bool>, "a flag reads through flag_column");
  return {name, [&destination](const char* text) { destination = static_cast<Integer>(decimal_value(text)); }};
}

// A flag: set when the decimal value is non-zero.
KnownColumn flag_column(std::string_view name, bool& destination);

// A text cut to the destination's width less one.
template <std::size_t Width>
KnownColumn text_column(std::string_view name, FixedText<Width>& destination) {
  return {name, [&destination](const char* text) { destination.assign(text); }};
}

// Prepares the select and applies every row it yields to the known columns, calling
// after_row (when given) once each row's columns are stored. Returns the number of rows
// read; no number when the select could not be read to its end (no table, a lock that
// outlasted the busy timeout, a damaged file), which is logged with the label.
std::optional<int> read_rows(sqlite3* db, const char* label, std::string_view select,
                             std::span<const KnownColumn> known, const std::function<void()>& after_row = {});

}  // namespace tvx::app
