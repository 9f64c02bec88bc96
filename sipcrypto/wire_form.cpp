// Enciphering into and deciphering out of the wire form: marker, security index, text.
#include <cstring>
#include <limits>

#include "sipcrypto/crypto_log.h"
#include "sipcrypto/crypto_table.h"
#include "sipcrypto/sip_crypto.h"

namespace tvx::sipcrypto {
namespace {

// The marker field on the wire is a fixed ten bytes; with the four index bytes it makes up
// kHeaderLength.
constexpr int32_t kMarkerBytes = 10;
constexpr size_t kHeader = static_cast<size_t>(kHeaderLength);

// Writes the index most significant byte first: index 258 (0x00000102) gives bytes 10..13 as 00 00
// 01 02. A negative index is sent as its two's-complement bits.
void write_header(char* wire, int32_t security_index) {
  std::memcpy(wire, sip_crypto_marker, kMarkerBytes);
  const auto index = static_cast<uint32_t>(security_index);
  wire[10] = static_cast<char>(index >> 24);
  wire[11] = static_cast<char>(index >> 16);
  wire[12] = static_cast<char>(index >> 8);
  wire[13] = static_cast<char>(index);
}

// The inverse of write_header: bytes 00 00 01 02 read back as 258. Going through uint32_t lets
// negative indices survive the round trip.
int32_t read_index(const char* wire) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(wire);
  const uint32_t index = (uint32_t{bytes[10]} << 24) | (uint32_t{bytes[11]} << 16) |
                         (uint32_t{bytes[12]} << 8) | uint32_t{bytes[13]};
  return static_cast<int32_t>(index);
}

// An entry with a cipher; empty rows (before initialisation) have none.
const sip_crypto_entry* usable_entry(int32_t security_index) {
  const sip_crypto_entry* entry = nullptr;
  // The short-circuit matters, because entry is dereferenced only after find succeeded. A found
  // row with a null cipher is a row that was never filled.
  if (sip_crypto_find(security_index, &entry) != 0 || entry->cipher == nullptr) return nullptr;
  return entry;
}

}  // namespace

int sip_crypto_encrypt(char* destination, int32_t* destination_length, char* text,
                       int32_t& length, int32_t security_index) {
  if (text == nullptr) return -1;
  if (destination != nullptr && destination_length == nullptr) return -1;
  // The wire form, and the NUL after it, must stay within the int32 length.
  if (length < 0 || length > std::numeric_limits<int32_t>::max() - kHeaderLength - 1) return -1;
  const sip_crypto_entry* entry = usable_entry(security_index);
  if (entry == nullptr) return -1;
  SIP_CRYPTO_LOG("security_index is %d\n", security_index);

  // In place, the bytes are enciphered where they lie and then shifted right by 14. With length
  // 100, the enciphered bytes move to 14..113, length becomes 114 and the NUL lands at text[114],
  // so the buffer needs 115 bytes.
  if (destination == nullptr) {
    if (entry->cipher->encrypt(text, length, entry->keyvalue) != 0) return -1;
    // memmove is needed because the source and destination overlap whenever length exceeds 14.
    std::memmove(text + kHeader, text, static_cast<size_t>(length));
    length += kHeaderLength;
    text[length] = '\0';
    // The header is written only after the move; before it, bytes 0..13 still hold enciphered text
    // that would be overwritten.
    write_header(text, security_index);
    return 0;
  }
  int32_t enciphered_length = 0;
  // The copy path enciphers straight into the space after the header and leaves text as it was.
  // The cipher reports its own output length, which sets the final length.
  if (entry->cipher->encrypt_copy(destination + kHeader, enciphered_length, text, length,
                                  entry->keyvalue) != 0) {
    return -1;
  }
  write_header(destination, security_index);
  *destination_length = enciphered_length + kHeaderLength;
  destination[*destination_length] = '\0';
  return 0;
}

int sip_crypto_decrypt(char* destination, int32_t* destination_length, char* text,
                       int32_t& length) {
  if (text == nullptr) return -1;
  if (destination != nullptr && destination_length == nullptr) return -1;
  // Too short to hold a whole security index: nothing to read, nothing to change.
  if (length < kHeaderLength) return -1;
  // The index is taken from bytes 10..13 without looking at the marker; callers test the marker
  // first.
  const int32_t security_index = read_index(text);
  const sip_crypto_entry* entry = usable_entry(security_index);
  SIP_CRYPTO_LOG("decrypted security_index is %d\n", security_index);
  if (entry == nullptr) return -1;

  // With a received length of 114, enciphered_length is 100. After deciphering in place, the plain
  // bytes move down to 0..99, a NUL goes to text[100] and length becomes 100.
  char* enciphered = text + kHeader;
  const int32_t enciphered_length = length - kHeaderLength;
  if (destination == nullptr) {
    if (entry->cipher->decrypt(enciphered, enciphered_length, entry->keyvalue) != 0) return -1;
    // The regions overlap here too, shifting left by 14, so memmove is required.
    std::memmove(text, enciphered, static_cast<size_t>(enciphered_length));
    text[enciphered_length] = '\0';
    length = enciphered_length;
    return 0;
  }
  // The cipher writes the plain length into *destination_length, which then places the NUL; text
  // and length stay as they were.
  if (entry->cipher->decrypt_copy(destination, *destination_length, enciphered,
                                  enciphered_length, entry->keyvalue) != 0) {
    return -1;
  }
  destination[*destination_length] = '\0';
  return 0;
}

}  // namespace tvx::sipcrypto
