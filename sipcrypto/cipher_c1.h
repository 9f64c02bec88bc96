#pragma once
// Cipher c1: the key text is split into two halves k1 and k2 of h = length / 2 characters
// (the last character of an odd-length key takes no part); each whole block of h bytes has
// byte j XORed with k1[j] ^ k2[j], and the last (length mod h) bytes stay. Enciphering and
// deciphering do the same to the text and differ only in what they log.
#include <cstdint>

namespace tvx::sipcrypto {

// A key shorter than 2 characters (no whole sub-key), a null text or a null key: -1 and
// nothing changes.
int sip_crypto_c1_encrypt(char* text, const int32_t& length, const char* key);
int sip_crypto_c1_decrypt(char* text, const int32_t& length, const char* key);
int sip_crypto_c1_encrypt_copy(char* destination, int32_t& destination_length,
                               const char* source, const int32_t& source_length,
                               const char* key);
int sip_crypto_c1_decrypt_copy(char* destination, int32_t& destination_length,
                               const char* source, const int32_t& source_length,
                               const char* key);

}  // namespace tvx::sipcrypto
