#include <cstdint>

#include "sipcrypto/sip_crypto.h"
#include "sipstack/sipstack.h"

namespace tvx::sipstack {

void decipher_received(char* text, size_t* length) {
  if (sipcrypto::sip_crypto_has_marker(text) == 0) return;  // plain SIP from any peer
  int32_t plain_length = static_cast<int32_t>(*length);
  // An index that no entry holds leaves the text enciphered; the parser then drops it.
  if (sipcrypto::sip_crypto_decrypt(nullptr, nullptr, text, plain_length) == 0) {
    *length = static_cast<size_t>(plain_length);
  }
}

}  // namespace tvx::sipstack
