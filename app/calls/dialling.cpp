// Dial: answers the current call while it is an incoming call still ringing, or places a
// call to the number field's number through the default extension. Either way the call
// keeps one history row; any other current call Dial leaves alone.
#include <optional>
#include <string>

#include "app/calls/call_identity.h"
#include "app/calls/call_texts.h"
#include "app/main_window/main_window.h"
#include "app/main_window/window_texts.h"
#include "app/shell/log_senders.h"
#include "app/shell/media_release.h"
#include "app/shell/resource_ids.h"
#include "app/store/app_state.h"
#include "app/store/store.h"
#include "stack/ua/ua.h"

namespace tvx::app {

namespace {

constexpr std::size_t kDialledNumberMax = 31;
constexpr unsigned kAnswerOk = 200;

bool default_extension_usable(const AppState& state) {
  if (state.default_slot < 0 || state.default_slot >= kAccountSlotCount) return false;
  return state.account_slots[static_cast<std::size_t>(state.default_slot)].online;
}

// True when the current call is an incoming call that has not been answered yet: the only
// call Dial acts on. A call we placed, or one answered already, is Hangup's alone.
bool current_call_awaits_answer() {
  const AppState& state = app_state();
  ua::ApiLock lock;
  const std::optional<ua::CallInfo> info = live_call(state.current_call, state.current_call_serial);
  return info && info->role == ua::Role::Callee &&
         (info->state == ua::CallState::Incoming || info->state == ua::CallState::Early);
}

// Answers the current call, unless the stack has ended it meanwhile (its end is then still
// on its way to the window).
base::status_t answer_current_call() {
  const AppState& state = app_state();
  ua::ApiLock lock;
  if (!live_call(state.current_call, state.current_call_serial)) return base::kErrInvalidOp;
  return ua::call_answer(state.current_call, kAnswerOk);
}

// Places the call and gives it its history row (also when placing fails: that row then
// belongs to no call). The row is written before the stack's lock is taken, so that a
// database busy with another process never holds up the stack; the lock keeps the stack
// from reporting the call's progress before it is current and has its row.
base::status_t place_call(const std::string& number, const std::string& uri) {
  AppState& state = app_state();
  const AccountSlot& slot = state.account_slots[static_cast<std::size_t>(state.default_slot)];
  const std::optional<int32_t> row_id = insert_history(state.cfg_db.get(), kHistoryOutgoing, number);
  ua::ApiLock lock;
  int call_id = kNoHandle;
  const base::status_t status = ua::call_make_call(slot.acc_id, uri, 0, &call_id);
  if (status != base::kSuccess) return status;
  ua::CallInfo placed;
  const uint64_t serial = ua::call_get_info(call_id, &placed) == base::kSuccess ? placed.serial : 0;
  set_current_call(call_id, serial);
  attach_row_id(call_id, serial, row_id);
  return status;
}

}  // namespace

void Tarnvox_Main::OnBnClickedDial() {
  AppState& state = app_state();
  if (state.current_call == kNoHandle && !default_extension_usable(state)) return;
  // Enter reaches Dial whatever the button's state; a call in progress is left alone.
  if (state.current_call != kNoHandle && !current_call_awaits_answer()) return;
  destroy_key_tone();

  base::status_t status = base::kSuccess;
  std::string uri;
  if (state.current_call != kNoHandle) {
    status = answer_current_call();
  } else {
    const std::string number(cut_utf8(item_text(IDC_DIALNUM), kDialledNumberMax));
    if (number.empty()) return;
    set_item_text(IDC_PROGRESS, text::kCallProcessing);
    uri = "sip:" + number + "@" + std::string(state.account_slots[static_cast<std::size_t>(state.default_slot)].reg_srv.c_str());
    status = place_call(number, uri);
  }

  if (status != base::kSuccess) {
    set_current_call(kNoHandle, 0);
    ua::perror(kSenderMainWindow, text::kLogCallError, base::kSuccess);
    ua::perror(kSenderMainWindow, uri.c_str(), base::kSuccess);
  } else {
    state.call_seconds = 0;
    enable_item(IDC_DIAL, false);
  }
  focus_item(IDC_HANGUP);
}

}  // namespace tvx::app
