// The packet marker that opens every enciphered message.
#include <cstring>

#include "sipcrypto/crypto_table.h"
#include "sipcrypto/sip_crypto.h"

namespace tvx::sipcrypto {

int sip_crypto_set_marker(const char* marker) {
  if (marker == nullptr) return -1;
  const size_t length = strnlen(marker, kMarkerCapacity + 1);
  if (length > kMarkerCapacity) return -1;  // would not fit the field
  std::memcpy(sip_crypto_marker, marker, length);
  sip_crypto_marker_len = static_cast<int32_t>(length);
  return 0;
}

int sip_crypto_has_marker(const char* text) {
  if (text == nullptr) return 0;
  return std::strncmp(text, sip_crypto_marker, static_cast<size_t>(sip_crypto_marker_len)) == 0
             ? 1
             : 0;
}

}  // namespace tvx::sipcrypto
