#pragma once
// An account slot holding the six fields that table account stores.
#include "app/store/app_state.h"

namespace tvx::app::testing {

inline AccountSlot slot_with(const char* server, const char* user, const char* password, const char* timeout,
                             bool enabled, bool is_default) {
  AccountSlot slot;
  slot.reg_srv = server;
  slot.reg_user = user;
  slot.label_user = user;
  slot.reg_pwd = password;
  slot.reg_timeout = timeout;
  slot.is_enable = enabled;
  slot.is_default = is_default;
  return slot;
}

}  // namespace tvx::app::testing
