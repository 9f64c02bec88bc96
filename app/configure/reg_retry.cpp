/*
 * Keeps one single-shot retry timer per account slot, plus the state of a re-add in progress, in a
 * helper object that is created when first needed as a child of the main window and goes away with
 * it. schedule_registration_retry starts a slot's timer; when it fires, retry_fired re-adds the
 * slot unless the slot has changed; cancel_registration_retry stops it. While readd_account_now
 * runs, hold_report_during_readd keeps an incoming registration report, which is handed on only if
 * it names the newly added account.
 */
#include "app/configure/reg_retry.h"

#include <QObject>
#include <QTimer>
#include <array>
#include <cstddef>

#include "app/main_window/main_window.h"
#include "app/shell/register_account.h"
#include "app/store/app_state.h"
#include "platform/ui/application.h"

namespace tvx::app {

namespace {

constexpr char kRetriesObjectName[] = "registration_retries";

void retry_fired(int slot_index);

// The pending retries and the re-add in progress; a child of the main window.
class RegistrationRetries : public QObject {
 public:
  explicit RegistrationRetries(QObject* window) : QObject(window) {
    setObjectName(kRetriesObjectName);
    for (std::size_t index = 0; index < timers_.size(); ++index) {
      QTimer& timer = timers_[index];
      timer.setSingleShot(true);
      timer.setInterval(kRegRetryPauseMs);
      timer.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire up to 5% early
      // Each timeout captures its own index, so retry_fired knows which slot to re-add.
      connect(&timer, &QTimer::timeout, this, [index] { retry_fired(static_cast<int>(index)); });
    }
  }

  // There is no bounds check here; every caller first checks the index with valid_slot_index.
  QTimer& timer(int slot_index) { return timers_[static_cast<std::size_t>(slot_index)]; }

  // True only inside readd_account_now, around the call to register_account.
  bool readding = false;
  std::optional<RegReport> held_report;

 private:
  std::array<QTimer, kAccountSlotCount> timers_;
};

bool valid_slot_index(int slot_index) { return slot_index >= 0 && slot_index < kAccountSlotCount; }

// Finds the helper by object name among the window's direct children; returns null when there is
// no main window or no helper, so cancelling and querying never create one.
RegistrationRetries* existing_retries() {
  ui::Dialog* window = ui::main_window();
  if (window == nullptr) return nullptr;
  return dynamic_cast<RegistrationRetries*>(
      window->findChild<QObject*>(kRetriesObjectName, Qt::FindDirectChildrenOnly));
}

RegistrationRetries* retries_of_main_window() {
  if (RegistrationRetries* retries = existing_retries()) return retries;
  ui::Dialog* window = ui::main_window();
  if (window == nullptr) return nullptr;
  return new RegistrationRetries(window);  // owned by the window
}

void retry_fired(int slot_index) {
  const auto* window = dynamic_cast<Tarnvox_Main*>(ui::main_window());
  // A timer that fires after the main window has shut down does nothing.
  if (window == nullptr || window->is_shut_down()) return;
  const AccountSlot& slot = app_state().account_slots[static_cast<std::size_t>(slot_index)];
  // Applying, deleting or disabling the slot cancels its retry; this only guards against a
  // slot that changed some other way.
  if (slot.reg_srv.empty() || !slot.is_enable || slot.acc_id != kNoHandle) return;
  readd_account_now(slot_index);
}

}  // namespace

void readd_account_now(int slot_index) {
  if (!valid_slot_index(slot_index)) return;
  AccountSlot& slot = app_state().account_slots[static_cast<std::size_t>(slot_index)];
  RegistrationRetries* retries = retries_of_main_window();
  if (retries != nullptr) {
    // Any report left over from earlier is dropped, so only reports that arrive during this add
    // can be handed on.
    retries->readding = true;
    retries->held_report.reset();
  }
  // The old account is gone: no report may match it while the new one is being added.
  slot.acc_id = kNoHandle;
  // A report delivered while register_account runs is kept by hold_report_during_readd, because
  // readding is set.
  slot.acc_id = register_account(slot);
  std::optional<RegReport> held;
  if (retries != nullptr) {
    retries->readding = false;
    held.swap(retries->held_report);
  }
  // The held report goes on only if an account was created and the report carries its handle; any
  // other held report is dropped.
  if (held && slot.acc_id != kNoHandle && held->acc_id == slot.acc_id) handle_reg_report_after_readd(*held);
}

void schedule_registration_retry(int slot_index) {
  if (!valid_slot_index(slot_index)) return;
  // Starting a timer that is already running restarts the full pause.
  if (RegistrationRetries* retries = retries_of_main_window()) retries->timer(slot_index).start();
}

void cancel_registration_retry(int slot_index) {
  if (!valid_slot_index(slot_index)) return;
  if (RegistrationRetries* retries = existing_retries()) retries->timer(slot_index).stop();
}

bool registration_retry_pending(int slot_index) {
  if (!valid_slot_index(slot_index)) return false;
  RegistrationRetries* retries = existing_retries();
  return retries != nullptr && retries->timer(slot_index).isActive();
}

// Returns false outside a re-add, so the caller handles the report itself; during a re-add a later
// report replaces an earlier one.
bool hold_report_during_readd(const RegReport& report) {
  RegistrationRetries* retries = existing_retries();
  if (retries == nullptr || !retries->readding) return false;
  retries->held_report = report;
  return true;
}

}  // namespace tvx::app
