#include "sipcrypto/cipher_c1.h"

#include <cstring>

#include "sipcrypto/crypto_log.h"

namespace tvx::sipcrypto {
namespace {

// Checks the key and logs its shape (never its characters). Returns the sub-key length h,
// or 0 when the key has no whole sub-key.
size_t prepare_key(const char* key, int32_t length) {
  const size_t key_length = std::strlen(key);
  if (key_length < 2) {
    SIP_CRYPTO_LOG("c1 key too short\n");
    return 0;
  }
  const size_t half = key_length / 2;
  const int64_t cycles = length < 0 ? 0 : static_cast<int64_t>(length) / static_cast<int64_t>(half);
  SIP_CRYPTO_LOG("key length is %d\n", static_cast<int>(key_length));
  SIP_CRYPTO_LOG("subkey length is %d\n", static_cast<int>(half));
  SIP_CRYPTO_LOG("k1 is %s\n", kMaskedKey);
  SIP_CRYPTO_LOG("k2 is %s\n", kMaskedKey);
  SIP_CRYPTO_LOG("cycle number is %d\n", static_cast<int>(cycles));
  return half;
}

void xor_blocks(char* text, int32_t length, const char* key, size_t half) {
  if (length <= 0) return;
  const size_t whole = static_cast<size_t>(length) / half * half;
  // k1[j] ^ k2[j] is gathered into a local pad first, a slice of at most 64 positions at a
  // time, so the inner loop neither re-reads the key nor fears that the text overlaps it.
  constexpr size_t kSlice = 64;
  for (size_t first = 0; first < half; first += kSlice) {
    const size_t width = half - first < kSlice ? half - first : kSlice;
    char pad[kSlice];
    for (size_t j = 0; j < width; ++j) pad[j] = static_cast<char>(key[first + j] ^ key[half + first + j]);
    for (size_t block = first; block < whole; block += half) {
      for (size_t j = 0; j < width; ++j) text[block + j] ^= pad[j];
    }
  }
}

// The data shown as text: up to its first NUL, never beyond its length.
void log_data(const char* label, const char* data, int32_t length) {
  const size_t limit = length > 0 ? static_cast<size_t>(length) : 0;
  SIP_CRYPTO_LOG("%s data is %.*s\n", label, static_cast<int>(strnlen(data, limit)), data);
}

void log_length(const char* label, int32_t length) {
  SIP_CRYPTO_LOG("%s data len is %d\n", label, length);
}

int run_in_place(char* text, const int32_t& length, const char* key, const char* label) {
  if (text == nullptr || key == nullptr) return -1;
  const size_t half = prepare_key(key, length);
  if (half == 0) return -1;
  xor_blocks(text, length, key, half);
  log_data(label, text, length);
  log_length(label, length);
  return 0;
}

int run_copy(char* destination, int32_t& destination_length, const char* source,
             const int32_t& source_length, const char* key) {
  if (destination == nullptr || source == nullptr || key == nullptr) return -1;
  const size_t half = prepare_key(key, source_length);
  if (half == 0) return -1;
  if (source_length > 0) std::memmove(destination, source, static_cast<size_t>(source_length));
  xor_blocks(destination, source_length, key, half);
  destination_length = source_length;
  return 0;
}

}  // namespace

int sip_crypto_c1_encrypt(char* text, const int32_t& length, const char* key) {
  return run_in_place(text, length, key, "encrypted");
}

int sip_crypto_c1_decrypt(char* text, const int32_t& length, const char* key) {
  return run_in_place(text, length, key, "decrypted");
}

int sip_crypto_c1_encrypt_copy(char* destination, int32_t& destination_length,
                               const char* source, const int32_t& source_length,
                               const char* key) {
  if (run_copy(destination, destination_length, source, source_length, key) != 0) return -1;
  log_data("encrypted", destination, destination_length);
  log_length("encrypted", destination_length);
  return 0;
}

int sip_crypto_c1_decrypt_copy(char* destination, int32_t& destination_length,
                               const char* source, const int32_t& source_length,
                               const char* key) {
  if (run_copy(destination, destination_length, source, source_length, key) != 0) return -1;
  log_length("decrypted", destination_length);
  return 0;
}

}  // namespace tvx::sipcrypto
