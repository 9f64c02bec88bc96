// The stack's three call reports, handled on the UI thread: an incoming call rings or is
// refused busy, the current call's progress shows in the window and its history row, and
// active media joins the sound device. A report acts on the call it was made for: ids are
// reused, so the call's serial is checked too.
#include <string>

#include "app/calls/call_identity.h"
#include "app/calls/call_texts.h"
#include "app/calls/caller_number.h"
#include "app/calls/ring_player.h"
#include "app/main_window/main_window.h"
#include "app/main_window/window_texts.h"
#include "app/shell/log_senders.h"
#include "app/shell/media_release.h"
#include "app/shell/resource_ids.h"
#include "app/shell/stack_reports.h"
#include "app/store/app_state.h"
#include "app/store/store.h"
#include "platform/ui/application.h"
#include "stack/ua/ua.h"

namespace tvx::app {

namespace {

constexpr unsigned kRinging = 180;
constexpr unsigned kBusyHere = 486;
constexpr int kSessionProgress = 183;
constexpr std::size_t kIncomingNoteMax = 127;

Tarnvox_Main* window() { return dynamic_cast<Tarnvox_Main*>(ui::main_window()); }

// "1001 incoming call.." becomes "1001 missed call"; other notes stay.
void mark_incoming_note_missed(Tarnvox_Main& main) {
  std::string note(cut_utf8(main.item_text(IDC_CALLIN), kIncomingNoteMax));
  if (note.find(text::kIncomingMark) == std::string::npos) return;
  const std::size_t blank = note.find(' ');
  if (blank == std::string::npos) return;
  note.replace(blank + 1, std::string::npos, text::kMissedCall);
  main.set_item_text(IDC_CALLIN, note);
}

void clear_incoming_note(Tarnvox_Main& main) {
  if (cut_utf8(main.item_text(IDC_CALLIN), kIncomingNoteMax).find(text::kIncomingMark) != std::string_view::npos) {
    main.set_item_text(IDC_CALLIN, "");
  }
}

void set_answered(int32_t row_id, int code) { set_history_answered(app_state().cfg_db.get(), row_id, code); }

void on_current_early(Tarnvox_Main& main, const ua::CallInfo& info, std::optional<int32_t> row_id) {
  const bool outgoing = info.role == ua::Role::Caller;
  if (info.last_status == kSessionProgress) {
    if (outgoing && row_id) set_answered(*row_id, kAnsweredEarlyMedia);
    main.set_item_text(IDC_PROGRESS, text::kCallTone);
  } else if (info.last_status == static_cast<int>(kRinging)) {
    if (outgoing && row_id) set_answered(*row_id, kAnsweredRinging);
    main.set_item_text(IDC_PROGRESS, text::kCallRinging);
    start_ring_player();  // local ringback; an incoming call rings already
  } else {
    main.set_item_text(IDC_PROGRESS, "");
  }
}

void on_current_confirmed(Tarnvox_Main& main, std::optional<int32_t> row_id) {
  if (row_id) set_answered(*row_id, kAnsweredEstablished);
  clear_incoming_note(main);
  main.kill_timer(TIMER_CALL_CLOCK);
  main.set_timer(TIMER_CALL_CLOCK, kTimerPeriodMs);
  main.set_item_text(IDC_PROGRESS, call_clock_text(0));
  main.enable_item(IDC_DIAL, false);
  stop_ring_player();
  main.enable_item(IDC_CALL, false);
}

void on_current_disconnected(Tarnvox_Main& main, const ua::CallInfo& info, std::optional<int32_t> row_id) {
  mark_incoming_note_missed(main);
  main.set_item_text(IDC_PROGRESS, "");
  main.kill_timer(TIMER_CALL_CLOCK);
  set_history_length(app_state().cfg_db.get(), row_id, static_cast<int32_t>(info.connect_duration_sec));
  release_row_id(info.serial);
  stop_ring_player();
  main.enable_item(IDC_CALL, true);
  main.set_item_text(IDC_DIALNUM, "");
  set_current_call(kNoHandle, 0);
}

}  // namespace

void handle_incoming_call(const CallReport& report) {
  Tarnvox_Main* main = window();
  if (main == nullptr) return;
  AppState& state = app_state();
  main->center_window();
  main->show_window(ui::ShowCommand::Restore);
  const uint64_t serial = report.has_info ? report.info.serial : 0;
  const std::string number = report.has_info ? caller_number(report.info.remote_contact) : std::string();
  const std::optional<int32_t> row_id = insert_history(state.cfg_db.get(), kHistoryIncoming, number);

  // The caller may have given up before this report reached the window: the call is then
  // a missed one, with no ringing and no answer.
  ua::ApiLock lock;
  const bool live = live_call(report.call_id, serial).has_value();
  if (live) attach_row_id(report.call_id, serial, row_id);

  if (state.current_call == kNoHandle) {
    if (!live) {
      main->set_item_text(IDC_CALLIN, number + " " + text::kMissedCall);
      return;
    }
    main->set_item_text(IDC_DIALNUM, number);
    main->set_item_text(IDC_CALLIN, number + text::kIncomingCallSuffix);
    main->enable_item(IDC_DIAL, true);
    set_current_call(report.call_id, serial);
    state.call_seconds = 0;
    start_ring_player();
    ua::call_answer(report.call_id, kRinging);
    return;
  }
  main->set_item_text(IDC_CALLIN, number + text::kMissedWhenTalkingSuffix);
  if (live) ua::call_answer(report.call_id, kBusyHere);
  ua::perror(kSenderDialProcess, text::kLogBusyHere, base::kSuccess);
}

void handle_call_state(const CallReport& report) {
  if (!report.has_info) return;
  const ua::CallInfo& info = report.info;
  if (!is_current_call(report.call_id, info.serial)) {
    if (info.state == ua::CallState::Disconnected) {
      if (app_state().current_call == kNoHandle && app_state().ring_player != kNoHandle) stop_ring_player();
      release_row_id(info.serial);
    }
    return;
  }
  Tarnvox_Main* main = window();
  if (main == nullptr) return;
  const std::optional<int32_t> row_id = row_id_of(info.serial);
  switch (info.state) {
    case ua::CallState::Early: on_current_early(*main, info, row_id); break;
    case ua::CallState::Connecting: main->set_item_text(IDC_PROGRESS, text::kCallConnecting); break;
    case ua::CallState::Confirmed: on_current_confirmed(*main, row_id); break;
    case ua::CallState::Disconnected: on_current_disconnected(*main, info, row_id); break;
    default: break;
  }
}

void handle_call_media_state(const CallReport& report) {
  if (!report.has_info || report.info.media_status != ua::MediaStatus::Active) return;
  {
    // The call as it is now: a report that waited may name a call that ended meanwhile.
    ua::ApiLock lock;
    const std::optional<ua::CallInfo> info = live_call(report.call_id, report.info.serial);
    if (!info || info->media_status != ua::MediaStatus::Active) return;
    ua::conf_connect(info->conf_slot, ua::kSoundDeviceSlot);
    ua::conf_connect(ua::kSoundDeviceSlot, info->conf_slot);
  }
  stop_ring_player();
}

}  // namespace tvx::app
