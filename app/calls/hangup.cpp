// Hangup: ends the current call, or with none every call the stack still holds.
#include "app/calls/call_identity.h"
#include "app/main_window/main_window.h"
#include "app/shell/media_release.h"
#include "app/shell/resource_ids.h"
#include "app/store/app_state.h"
#include "app/store/store.h"
#include "stack/ua/ua.h"

namespace tvx::app {

namespace {

// Ends the current call. An established call's length goes to its row now: the stack
// reports its end only once the far end has answered the BYE, and by then it is no longer
// the current call, whose end would have written it. The row is written once the stack's
// lock is let go, so that a database busy with another process never holds up the stack.
void hang_up_current_call() {
  AppState& state = app_state();
  std::optional<ua::CallInfo> info;
  std::optional<int32_t> row_id;
  {
    ua::ApiLock lock;
    info = live_call(state.current_call, state.current_call_serial);
    if (!info) return;  // already ended; its report is on its way
    row_id = row_id_of(info->serial);
    ua::call_hangup(state.current_call);
  }
  if (info->state == ua::CallState::Confirmed) {
    set_history_length(state.cfg_db.get(), row_id, static_cast<int32_t>(info->connect_duration_sec));
  }
}

}  // namespace

void Tarnvox_Main::OnBnClickedHangup() {
  AppState& state = app_state();
  destroy_key_tone();
  if (state.current_call != kNoHandle) {
    kill_timer(TIMER_CALL_CLOCK);
    enable_item(IDC_CALL, true);
    set_item_text(IDC_DIALNUM, "");
    set_item_text(IDC_PROGRESS, "");
    hang_up_current_call();
    set_current_call(kNoHandle, 0);
  } else {
    set_item_text(IDC_DIALNUM, "");
    enable_item(IDC_CALL, true);
    set_item_text(IDC_PROGRESS, "");
    stop_ring_player();
    ua::call_hangup_all();
  }
  enable_item(IDC_DIAL, false);
}

}  // namespace tvx::app
