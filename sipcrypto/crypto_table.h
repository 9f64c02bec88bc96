#pragma once
// The cipher table: the built-in entry in row 0 and up to nine configured entries, the two
// cipher descriptors the entries point to, and the packet marker. Filled once while the SIP
// stack is created and only read afterwards, by any thread, without a lock.
#include <cstdint>

namespace tvx::sipcrypto {

// Texts are byte arrays; lengths are signed 32-bit counts passed by reference. An in-place
// operation leaves the length as it is; a copy operation sets the destination length to
// the source length. Result 0 for success, -1 for failure.
using InPlaceCipher = int (*)(char* text, const int32_t& length, const char* key);
using CopyCipher = int (*)(char* destination, int32_t& destination_length, const char* source,
                           const int32_t& source_length, const char* key);

struct sip_crypto_cipher {
  char name[128];
  InPlaceCipher encrypt;
  InPlaceCipher decrypt;
  CopyCipher encrypt_copy;
  CopyCipher decrypt_copy;
};

struct sip_crypto_entry {
  int32_t security_index;            // 0: built-in entry (or a row not yet filled)
  const sip_crypto_cipher* cipher;   // static descriptor, not owned; null in an empty row
  char keyvalue[128];                // key text, read anew by the cipher at every call
};

inline constexpr int kTableRows = 10;
inline constexpr int kCipherCount = 2;  // cipher numbers 0 (c0) and 1 (c1)
inline constexpr int kMarkerCapacity = 40;

extern sip_crypto_entry sip_crypto_table[kTableRows];
extern int32_t sip_crypto_count;  // row the next configured entry fills; starts at 1
extern sip_crypto_cipher sip_crypto_ciphers[kCipherCount];
extern char sip_crypto_marker[kMarkerCapacity];  // no terminator of its own
extern int32_t sip_crypto_marker_len;

// Marker text of at most 40 characters; null or longer: -1 and nothing changes.
int sip_crypto_set_marker(const char* marker);

// Writes both descriptors.
int sip_crypto_register_ciphers();

// Writes row 0: index 0, cipher c0 and the built-in key. The key comes from the environment
// variable TVX_CRYPTO_BUILTIN_KEY when it holds a usable c0 key, else "a7c3e59" (the value
// every peer uses unless configured otherwise). Leaves the count unchanged.
int sip_crypto_add_default();

// Validates one configured entry and appends it: 0 when added, -1 when disregarded.
int sip_crypto_add_entry(int32_t security_index, const char* cipher_text, const char* key_text);

// First row holding the index: sets *entry and returns 0; none: -1, *entry untouched.
int sip_crypto_find(int32_t security_index, const sip_crypto_entry** entry);

}  // namespace tvx::sipcrypto
