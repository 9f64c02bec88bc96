#pragma once
// Turns one account slot into an account of the stack.
#include <cstdint>

#include "app/store/app_state.h"

namespace tvx::app {

// Adds an account "sip:user@server" that registers with its own address, digest
// credentials for any realm and the slot's expiry. Returns the stack's account id, or -1
// when the stack refused the account (logged). The stack reports the registration's
// outcome through on_reg_state later.
int32_t register_account(const AccountSlot& slot);

}  // namespace tvx::app
