// The module's process-wide state and its reset for tests.
#include <cstring>

#include "sipcrypto/crypto_table.h"
#include "sipcrypto/test_support.h"

namespace tvx::sipcrypto {

// Row 0 holds the built-in entry, and rows 1 to 9 hold configured entries in the order they were
// accepted.
sip_crypto_entry sip_crypto_table[kTableRows] = {};
// Starts at 1, not 0, because row 0 is reserved for the built-in entry; the reset restores 1 for
// the same reason.
int32_t sip_crypto_count = 1;
sip_crypto_cipher sip_crypto_ciphers[kCipherCount] = {};
char sip_crypto_marker[kMarkerCapacity] = {};
int32_t sip_crypto_marker_len = 0;

void sip_crypto_reset_for_tests() {
  // Zeroing leaves every cipher pointer null, so usable_entry rejects every index until the table
  // is filled again.
  std::memset(sip_crypto_table, 0, sizeof sip_crypto_table);
  sip_crypto_count = 1;
  std::memset(sip_crypto_ciphers, 0, sizeof sip_crypto_ciphers);
  std::memset(sip_crypto_marker, 0, sizeof sip_crypto_marker);
  sip_crypto_marker_len = 0;
}

}  // namespace tvx::sipcrypto
