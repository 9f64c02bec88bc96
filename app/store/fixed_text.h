#pragma once
// A terminated text in a fixed number of bytes. Whatever is assigned is cut to the width
// less one, so the text always fits and always ends with a NUL.
#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace tvx::app {

template <std::size_t Width>
class FixedText {
  static_assert(Width >= 1, "a fixed text needs room for its terminator");

 public:
  static constexpr std::size_t kWidth = Width;
  static constexpr std::size_t kMaxLength = Width - 1;

  FixedText() = default;
  explicit FixedText(std::string_view text) { assign(text); }

  // Copies at most kMaxLength bytes; the text ends early at an embedded NUL.
  void assign(std::string_view text) {
    const std::size_t length = text.size() < kMaxLength ? text.size() : kMaxLength;
    std::memcpy(bytes_.data(), text.data(), length);
    bytes_[length] = '\0';
  }
  FixedText& operator=(std::string_view text) {
    assign(text);
    return *this;
  }

  void clear() { bytes_[0] = '\0'; }

  const char* c_str() const { return bytes_.data(); }
  std::string_view view() const { return std::string_view(bytes_.data(), ::strnlen(bytes_.data(), Width)); }
  bool empty() const { return bytes_[0] == '\0'; }

  // The raw buffer, for writers such as snprintf that fill it in place.
  char* data() { return bytes_.data(); }

  friend bool operator==(const FixedText& text, std::string_view other) { return text.view() == other; }

 private:
  std::array<char, Width> bytes_{};
};

}  // namespace tvx::app
