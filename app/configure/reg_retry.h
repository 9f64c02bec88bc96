#pragma once
// Retries of failed registrations: the slot's stack account is added again, either at once
// or after a pause of 3000 ms. The pause is a single-shot timer on the UI thread, so no
// thread waits and the stack goes on handling SIP (OPTIONS, calls, other extensions)
// meanwhile. Each slot has at most one pending retry, and the slot holds no stack account
// (acc_id -1) while it waits.
//
// A re-add whose REGISTER fails at once reports from inside the add. That report is kept
// until the add has returned and the slot holds the new account id, and is handled then;
// any retry it asks for goes through the timer. So retries never nest, and a lasting
// failure makes one attempt about every 3 s.
//
// The timers belong to the main window and go with it; a timer that fires after
// shut-down does nothing. UI thread only.
#include <optional>

#include "app/shell/stack_reports.h"

namespace tvx::app {

inline constexpr int kRegRetryPauseMs = 3000;

// Adds the slot's stack account again now: acc_id takes register_account's result, -1
// included. A report the add makes at once is handled after acc_id is set.
void readd_account_now(int slot_index);

// Adds the slot's stack account again after the pause, replacing a retry already pending
// for the slot. Without a main window nothing is scheduled.
void schedule_registration_retry(int slot_index);

// Drops the slot's pending retry, if any (the slot was applied, deleted or disabled).
void cancel_registration_retry(int slot_index);

bool registration_retry_pending(int slot_index);

// While a re-add runs, a report made from inside it is taken here (true) instead of being
// handled; readd_account_now hands it on once the add has returned.
bool hold_report_during_readd(const RegReport& report);

// Handles a report held during a re-add, as handle_reg_state does, except that every
// retry it asks for waits for the timer.
void handle_reg_report_after_readd(const RegReport& report);

}  // namespace tvx::app
