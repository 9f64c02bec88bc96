#pragma once
// Cipher c0: a 32-bit key XORed over each whole group of four bytes; one operation serves
// both directions. The key is hexadecimal text, read as scanf's "%8x" reads it.
#include <cstdint>
#include <optional>

namespace tvx::sipcrypto {

// The value "%8x" reads from key: leading white space skipped, then at most 8 characters
// of an optional sign, an optional 0x/0X prefix and hexadecimal digits. Empty when nothing
// can be read.
std::optional<uint32_t> parse_c0_key(const char* key);

// With the key bytes K3 K2 K1 K0 (most significant first), each whole group of four bytes
// is XORed with K1 K0 K3 K2; the last (length mod 4) bytes stay. An unreadable key counts
// as 0. -1 for a null text or key.
int sip_crypto_c0_xor(char* text, const int32_t& length, const char* key);
int sip_crypto_c0_xor_copy(char* destination, int32_t& destination_length, const char* source,
                           const int32_t& source_length, const char* key);

}  // namespace tvx::sipcrypto
