#include "sipcrypto/sip_crypto.h"
#include "sipstack/sipstack.h"
#include "stack/ua/ua.h"

namespace tvx::sipstack {

void on_stack_created() {
  // The result is only logged: without a configuration file entry 0 still serves.
  const int result = sipcrypto::sip_crypto_init(kConfigPath);
  ua::perror("pjsua_core", "init corvane crypto return", result);
}

}  // namespace tvx::sipstack
