#include "sipcrypto/cipher_c0.h"

#include <cstring>

namespace tvx::sipcrypto {
namespace {

constexpr int kKeyWidth = 8;  // the field width of "%8x"

// White space as scanf skips it in the C locale.
bool is_scan_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// XORs every whole group of four bytes in place, eight bytes at a time where it can.
void xor_groups(char* text, int32_t length, uint32_t key) {
  if (length < 4) return;
  const auto k3 = static_cast<unsigned char>(key >> 24);
  const auto k2 = static_cast<unsigned char>(key >> 16);
  const auto k1 = static_cast<unsigned char>(key >> 8);
  const auto k0 = static_cast<unsigned char>(key);
  const unsigned char pattern[8] = {k1, k0, k3, k2, k1, k0, k3, k2};
  uint64_t mask8 = 0;
  std::memcpy(&mask8, pattern, sizeof mask8);
  uint32_t mask4 = 0;
  std::memcpy(&mask4, pattern, sizeof mask4);

  const size_t whole = static_cast<size_t>(length) & ~size_t{3};
  size_t offset = 0;
  for (; offset + 8 <= whole; offset += 8) {
    uint64_t word = 0;
    std::memcpy(&word, text + offset, sizeof word);
    word ^= mask8;
    std::memcpy(text + offset, &word, sizeof word);
  }
  if (offset < whole) {
    uint32_t word = 0;
    std::memcpy(&word, text + offset, sizeof word);
    word ^= mask4;
    std::memcpy(text + offset, &word, sizeof word);
  }
}

}  // namespace

std::optional<uint32_t> parse_c0_key(const char* key) {
  if (key == nullptr) return std::nullopt;
  const char* p = key;
  while (is_scan_space(*p)) ++p;  // not counted in the width
  int width = kKeyWidth;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
    --width;
  }
  uint32_t value = 0;
  bool any_digit = false;
  if (width >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    // The 0 of the prefix counts as a digit read, even when no digit follows.
    any_digit = true;
    p += 2;
    width -= 2;
  }
  for (; width > 0 && hex_digit(*p) >= 0; ++p, --width) {
    value = value * 16 + static_cast<uint32_t>(hex_digit(*p));
    any_digit = true;
  }
  if (!any_digit) return std::nullopt;
  return negative ? 0u - value : value;
}

int sip_crypto_c0_xor(char* text, const int32_t& length, const char* key) {
  if (text == nullptr || key == nullptr) return -1;
  xor_groups(text, length, parse_c0_key(key).value_or(0));
  return 0;
}

int sip_crypto_c0_xor_copy(char* destination, int32_t& destination_length, const char* source,
                           const int32_t& source_length, const char* key) {
  if (destination == nullptr || source == nullptr || key == nullptr) return -1;
  if (source_length > 0) std::memmove(destination, source, static_cast<size_t>(source_length));
  xor_groups(destination, source_length, parse_c0_key(key).value_or(0));
  destination_length = source_length;
  return 0;
}

}  // namespace tvx::sipcrypto
