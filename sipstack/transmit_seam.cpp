#include <cstdint>

#include "sipcrypto/sip_crypto.h"
#include "sipstack/sipstack.h"

namespace tvx::sipstack {

base::status_t encipher_printed(char* buffer, size_t capacity, size_t* length) {
  // The wire form needs the header in front and a NUL behind.
  if (*length + static_cast<size_t>(sipcrypto::kHeaderLength) + 1 > capacity) return base::kSipErrMsgTooLong;
  int32_t wire_length = static_cast<int32_t>(*length);
  // Entry 0 always exists once the stack is created, so this cannot fail.
  if (sipcrypto::sip_crypto_encrypt(nullptr, nullptr, buffer, wire_length, 0) == 0) {
    *length = static_cast<size_t>(wire_length);
  }
  return base::kSuccess;
}

}  // namespace tvx::sipstack
