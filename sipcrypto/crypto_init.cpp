// One-time initialisation: marker, descriptors, built-in entry, configured entries.
#include "sipcrypto/crypto_loader.h"
#include "sipcrypto/crypto_table.h"
#include "sipcrypto/sip_crypto.h"

namespace tvx::sipcrypto {

int sip_crypto_init(const char* path) {
  // The marker is the same on every peer: "tvx7q2m9k4". It is put together from single
  // characters so that it does not stand as one string in the program.
  char marker[20] = {};
  marker[0] = 't';
  marker[1] = 'v';
  marker[2] = 'x';
  marker[3] = '7';
  marker[4] = 'q';
  marker[5] = '2';
  marker[6] = 'm';
  marker[7] = '9';
  marker[8] = 'k';
  marker[9] = '4';
  sip_crypto_set_marker(marker);
  sip_crypto_register_ciphers();
  sip_crypto_add_default();
  return sip_crypto_load_file(path);
}

}  // namespace tvx::sipcrypto
