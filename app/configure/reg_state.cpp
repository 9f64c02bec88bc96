// Registration reports: the slot's status text and online flag, which the status line, the
// tray balloon and the Extension page show, and the retries of failed registrations.
#include <cstddef>
#include <cstdio>

#include "app/configure/reg_retry.h"
#include "app/main_window/main_window.h"
#include "app/shell/stack_reports.h"
#include "app/store/app_state.h"
#include "platform/ui/application.h"

namespace tvx::app {

namespace {

// The first slot with a server that holds the account, or -1.
int slot_of_account(int acc_id) {
  const AccountSlots& all = app_state().account_slots;
  for (int index = 0; index < kAccountSlotCount; ++index) {
    const AccountSlot& slot = all[static_cast<std::size_t>(index)];
    if (!slot.reg_srv.empty() && slot.acc_id == acc_id) return index;
  }
  return -1;
}

// True when the account the report was made for still holds its id: ids are reused, so a
// report posted before Apply or Del replaced the account must not act on the account that
// took the id since.
bool account_still_there(const RegReport& report) {
  ua::AccountInfo now;
  return report.info.serial != 0 && ua::acc_get_info(report.acc_id, &now) == base::kSuccess &&
         now.serial == report.info.serial;
}

enum class TimeoutRetry { AtOnce, AfterPause };

void apply_report(const RegReport& report, TimeoutRetry timeout_retry) {
  auto* window = dynamic_cast<Tarnvox_Main*>(ui::main_window());
  if (!report.has_info || !account_still_there(report)) return;
  const int slot_index = slot_of_account(report.acc_id);
  if (slot_index < 0) return;
  AccountSlot& slot = app_state().account_slots[static_cast<std::size_t>(slot_index)];

  slot.online = false;
  const int status = report.info.status;
  switch (status) {
    case 200:
      slot.status = "Online";
      slot.online = true;
      return;  // the balloon is not refreshed for a success
    case 403:
      slot.status = "Password Err";
      break;
    case 404:
      slot.status = "Not Found";
      break;
    case 408:
      slot.status = "Timeout, Retry..";
      ua::acc_del(slot.acc_id);
      slot.acc_id = kNoHandle;
      if (timeout_retry == TimeoutRetry::AtOnce) {
        readd_account_now(slot_index);
      } else {
        schedule_registration_retry(slot_index);
      }
      break;
    default: {
      // The field is wide enough for any number; a stack error number makes the text
      // longer than 16 characters.
      std::snprintf(slot.status.data(), slot.status.kWidth, "Err:%d, Retry..", status);
      ua::acc_del(slot.acc_id);
      slot.acc_id = kNoHandle;
      schedule_registration_retry(slot_index);
      break;
    }
  }
  if (window != nullptr) window->UpdateTrayIcon(true);
}

}  // namespace

void handle_reg_state(const RegReport& report) {
  if (hold_report_during_readd(report)) return;
  apply_report(report, TimeoutRetry::AtOnce);
}

void handle_reg_report_after_readd(const RegReport& report) { apply_report(report, TimeoutRetry::AfterPause); }

}  // namespace tvx::app
