/*
 * Fills the shared account configuration from stack_config() with one slot and hands it to
 * ua::acc_add. Each call overwrites the fields the previous call set.
 */
#include "app/shell/register_account.h"

#include <cstdio>

#include "app/shell/log_senders.h"
#include "app/store/row_reader.h"
#include "app/shell/stack_config.h"

namespace tvx::app {

int32_t register_account(const AccountSlot& slot) {
  char uri[256];
  std::snprintf(uri, sizeof uri, "sip:%s@%s", slot.reg_user.c_str(), slot.reg_srv.c_str());

  ua::AccountConfig& acc_cfg = stack_config().acc_cfg;
  acc_cfg.id = uri;
  acc_cfg.reg_uri = uri;  // the registrar is addressed with the user's own address
  const int32_t timeout = decimal_value(slot.reg_timeout.c_str());
  // A value of zero or below, such as -5, is stored as 0 rather than being cast to a huge unsigned
  // number.
  acc_cfg.reg_timeout = timeout > 0 ? static_cast<unsigned>(timeout) : 0u;
  ua::Credential credential;
  // Realm "*" lets this credential answer a challenge from any realm.
  credential.realm = "*";
  credential.scheme = "digest";
  credential.username = slot.reg_user.c_str();
  credential.data = slot.reg_pwd.c_str();
  // Replaces the whole credential list, so no earlier slot's credential stays attached.
  acc_cfg.cred_info = {credential};

  int acc_id = kNoHandle;
  if (ua::acc_add(acc_cfg, false, &acc_id) != base::kSuccess) {
    ua::perror(kSenderDialProcess, "Error operating sip account", base::kSuccess);
    return kNoHandle;
  }
  return acc_id;
}

}  // namespace tvx::app
