/*
 * Registers the creation, transmit and receive hooks with the stack, giving the 14-byte header
 * length together with the transmit hook.
 */
#include "sipcrypto/sip_crypto.h"
#include "sipstack/sipstack.h"
#include "stack/sip/hooks.h"

namespace tvx::sipstack {

void install() {
  sip::hooks::set_create_hook(on_stack_created);
  sip::hooks::set_transmit_hook({static_cast<size_t>(sipcrypto::kHeaderLength), encipher_printed});
  sip::hooks::set_receive_hook(decipher_received);
}

}  // namespace tvx::sipstack
