/*
 * Keeps the three process-wide hooks in one function-local Registry: the setters replace one hook,
 * clear resets all three, and the stack reads them through run_create_hook and two getters that
 * return references into the registry.
 */
#include "stack/sip/hooks.h"

namespace tvx::sip::hooks {
namespace {

// Written before a stack exists, read-only while one does: no lock needed.
struct Registry {
  CreateHook create;
  TransmitHook transmit;
  ReceiveHook receive;
};

Registry& registry() {
  // Built on first use, so a setter called before main's other statics are ready still finds it.
  static Registry instance;
  return instance;
}

}  // namespace

void set_create_hook(CreateHook hook) { registry().create = std::move(hook); }
void set_transmit_hook(TransmitHook hook) { registry().transmit = std::move(hook); }
void set_receive_hook(ReceiveHook hook) { registry().receive = std::move(hook); }
void clear() { registry() = Registry{}; }

void run_create_hook() {
  if (registry().create) registry().create();
}

// The reference stays valid for the life of the process; a later set or clear changes what it
// refers to.
const TransmitHook& transmit_hook() { return registry().transmit; }
const ReceiveHook& receive_hook() { return registry().receive; }

}  // namespace tvx::sip::hooks
