// Registration reports: the slot's status text and online flag, which the status line and
// the tray balloon show. Re-registering after a failure belongs to the registration
// retries, which build on this.
#include <cstdio>

#include "app/store/app_state.h"
#include "app/main_window/main_window.h"
#include "app/shell/stack_reports.h"
#include "platform/ui/application.h"

namespace tvx::app {

namespace {

AccountSlot* slot_of_account(int acc_id) {
  for (AccountSlot& slot : app_state().account_slots) {
    if (!slot.reg_srv.empty() && slot.acc_id == acc_id) return &slot;
  }
  return nullptr;
}

}  // namespace

void handle_reg_state(const RegReport& report) {
  auto* window = dynamic_cast<Tarnvox_Main*>(ui::main_window());
  if (!report.has_info) return;
  AccountSlot* slot = slot_of_account(report.acc_id);
  if (slot == nullptr) return;

  slot->online = false;
  const int status = report.info.status;
  switch (status) {
    case 200:
      slot->status = "Online";
      slot->online = true;
      return;  // the balloon is not refreshed for a success
    case 403: slot->status = "Password Err"; break;
    case 404: slot->status = "Not Found"; break;
    case 408: slot->status = "Timeout, Retry.."; break;
    default: {
      char text[17];
      std::snprintf(text, sizeof text, "Err:%d, Retry..", status);
      slot->status = text;
      break;
    }
  }
  if (window != nullptr) window->UpdateTrayIcon(true);
}

}  // namespace tvx::app
