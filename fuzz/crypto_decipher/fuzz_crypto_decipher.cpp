// Received datagrams as the receive path sees them: NUL-terminated, tested for the marker,
// then deciphered in place. Configured entries of both ciphers are in the table.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sipcrypto/sip_crypto.h"
#include "stack/base/log.h"
#include "tests/sipcrypto/config_text.h"

namespace {

void initialise_once() {
  static const bool done = [] {
    tvx::base::log::set_level(0);
    tvx::sipcrypto::testing::init_from_config_text(
        "1 c0 1234abcd\n2 c1 0123456789abcdefFEDCBA9876543210\n3 c1 ab\n");
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  initialise_once();
  if (size > 1 << 16) return 0;
  // Exactly the datagram plus its terminator, so any read or write past it is caught.
  std::vector<char> packet(data, data + size);
  packet.push_back('\0');
  auto length = static_cast<int32_t>(size);
  if (tvx::sipcrypto::sip_crypto_has_marker(packet.data()) != 1) return 0;
  const int32_t received = length;
  if (tvx::sipcrypto::sip_crypto_decrypt(nullptr, nullptr, packet.data(), length) == 0) {
    if (length != received - tvx::sipcrypto::kHeaderLength || packet[static_cast<size_t>(length)] != '\0') {
      std::abort();
    }
  } else if (length != received) {
    std::abort();
  }
  return 0;
}
