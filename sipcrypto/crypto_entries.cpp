// The descriptors, the built-in entry, validation of configured entries and the lookup.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "sipcrypto/cipher_c0.h"
#include "sipcrypto/cipher_c1.h"
#include "sipcrypto/crypto_log.h"
#include "sipcrypto/crypto_table.h"

namespace tvx::sipcrypto {
namespace {

// The built-in key every peer uses unless TVX_CRYPTO_BUILTIN_KEY names another one.
constexpr const char* kDefaultBuiltinKey = "a7c3e59";
constexpr const char* kBuiltinKeySetting = "TVX_CRYPTO_BUILTIN_KEY";
// Longest key a configuration line can carry; the setting keeps to the same bound.
constexpr size_t kMaxKeyToken = 99;
constexpr int32_t kC1MinKey = 2;
constexpr int32_t kC1MaxKey = 32;

void copy_name(char (&field)[128], const char* name) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, name, 2);
}

// atoi's reading of the cipher text, held to the int range so that a huge number can never
// wrap round into a valid cipher number.
int cipher_number(const char* cipher_text) {
  const long value = std::strtol(cipher_text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

const char* builtin_key() {
  const char* setting = std::getenv(kBuiltinKeySetting);
  if (setting == nullptr || *setting == '\0') return kDefaultBuiltinKey;
  if (strnlen(setting, kMaxKeyToken + 1) > kMaxKeyToken || !parse_c0_key(setting)) {
    SIP_CRYPTO_LOG("%s is not a c0 key, the default key is used\n", kBuiltinKeySetting);
    return kDefaultBuiltinKey;
  }
  return setting;
}

void store_key(char (&field)[128], const char* key, size_t length) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, key, length);
}

}  // namespace

int sip_crypto_register_ciphers() {
  // Descriptor names count from one: cipher number 0 is named "c1", number 1 "c2".
  sip_crypto_cipher& c0 = sip_crypto_ciphers[0];
  copy_name(c0.name, "c1");
  c0.encrypt = sip_crypto_c0_xor;
  c0.decrypt = sip_crypto_c0_xor;
  c0.encrypt_copy = sip_crypto_c0_xor_copy;
  c0.decrypt_copy = sip_crypto_c0_xor_copy;

  sip_crypto_cipher& c1 = sip_crypto_ciphers[1];
  copy_name(c1.name, "c2");
  c1.encrypt = sip_crypto_c1_encrypt;
  c1.decrypt = sip_crypto_c1_decrypt;
  c1.encrypt_copy = sip_crypto_c1_encrypt_copy;
  c1.decrypt_copy = sip_crypto_c1_decrypt_copy;
  return 0;
}

int sip_crypto_add_default() {
  sip_crypto_entry& row = sip_crypto_table[0];
  const char* key = builtin_key();
  row.security_index = 0;
  row.cipher = &sip_crypto_ciphers[0];
  store_key(row.keyvalue, key, std::strlen(key));
  return 0;
}

int sip_crypto_add_entry(int32_t security_index, const char* cipher_text, const char* key_text) {
  if (security_index < 1) {
    SIP_CRYPTO_LOG("security_index must greater than 0...\n");
    return -1;
  }
  if (cipher_text == nullptr) {
    SIP_CRYPTO_LOG("ciphername NULL err...\n");
    return -1;
  }
  if (key_text == nullptr) {
    SIP_CRYPTO_LOG("key NULL err...\n");
    return -1;
  }
  for (const sip_crypto_entry& row : sip_crypto_table) {
    if (row.security_index == security_index) {
      SIP_CRYPTO_LOG("The security index %d has existed...\n", security_index);
      return -1;
    }
  }
  const int number = cipher_number(cipher_text);
  if (number != 0 && number != 1) {
    SIP_CRYPTO_LOG("unsupport cipher number %d\n", number);
    return -1;
  }
  const size_t key_length = strnlen(key_text, sizeof sip_crypto_entry::keyvalue);
  if (number == 1 && (key_length < kC1MinKey || key_length > kC1MaxKey)) {
    SIP_CRYPTO_LOG("the length of c1 key must be >= 2 and <=32\n");
    return -1;
  }
  if (number == 0 && !parse_c0_key(key_text)) {
    SIP_CRYPTO_LOG("c0 key must be hex numbers\n");
    return -1;
  }
  if (key_length >= sizeof sip_crypto_entry::keyvalue) {
    SIP_CRYPTO_LOG("key of security index %d too long, disregard it\n", security_index);
    return -1;
  }
  // Rows 1 to 9 take configured entries; a tenth has no row.
  if (sip_crypto_count >= kTableRows) {
    SIP_CRYPTO_LOG("cipher table full, security index %d disregarded\n", security_index);
    return -1;
  }
  sip_crypto_entry& row = sip_crypto_table[sip_crypto_count];
  row.security_index = security_index;
  row.cipher = &sip_crypto_ciphers[number];
  store_key(row.keyvalue, key_text, key_length);
  ++sip_crypto_count;
  SIP_CRYPTO_LOG("security_index is %d\n", security_index);
  SIP_CRYPTO_LOG(number == 1 ? "ciphername is c1\n" : "ciphername is c0\n");
  SIP_CRYPTO_LOG("keyvalue is %s\n", kMaskedKey);
  return 0;
}

int sip_crypto_find(int32_t security_index, const sip_crypto_entry** entry) {
  // All rows are compared whatever the count: empty rows hold 0, so 0 finds row 0.
  for (const sip_crypto_entry& row : sip_crypto_table) {
    if (row.security_index == security_index) {
      if (entry != nullptr) *entry = &row;
      SIP_CRYPTO_LOG("get encryption by security index %d\n", security_index);
      return 0;
    }
  }
  return -1;
}

}  // namespace tvx::sipcrypto
