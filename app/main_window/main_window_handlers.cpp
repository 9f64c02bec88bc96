// The main window's own handlers: timers, sliders, menu commands, help texts, the
// incoming note and the system commands.

#include "app/history/history_dialog.h"
#include "app/store/app_state.h"
#include "app/store/levels.h"
#include "app/main_window/main_window.h"
#include "app/main_window/main_menu.h"
#include "app/shell/resource_ids.h"
#include "app/shell/texts.h"
#include "app/main_window/window_texts.h"
#include "platform/ui/message_box.h"
#include "stack/ua/ua.h"

namespace tvx::app {

void Tarnvox_Main::OnTimer(int id) {
  AppState& state = app_state();
  if (id == TIMER_STATUS) {
    const StatusLine line = status_line(state.account_slots, state.default_slot);
    set_item_text(IDC_STATUS, line.text);
    enable_item(IDC_REG, line.registration_indicator_enabled);
  } else if (id == TIMER_CALL_CLOCK) {
    ++state.call_seconds;
    set_item_text(IDC_PROGRESS, call_clock_text(state.call_seconds));
  }
}

// Every move of a volume slider applies its level at once, so the level follows the thumb
// while it is dragged.
void Tarnvox_Main::OnHScroll(int control_id) {
  Settings& settings = app_state().settings;
  const ui::Slider* control = slider(control_id);
  if (control == nullptr) return;
  const auto position = static_cast<uint8_t>(control->pos());
  if (control_id == IDC_SPK_SLIDER) {
    ua::conf_adjust_tx_level(ua::kSoundDeviceSlot, level_from_slider(position));
    settings.snd_tx_level = position;
  } else if (control_id == IDC_MIC_SLIDER) {
    ua::conf_adjust_rx_level(ua::kSoundDeviceSlot, level_from_slider(position));
    settings.snd_rx_level = position;
  }
}

void Tarnvox_Main::OnContextMenu(QPoint global_point) { main_popup_menu().track(global_point, this, 0); }

void Tarnvox_Main::OnAbout() { ui::app_message_box(text::kAbout, ui::mb::kIconInformation); }

// The Hardware page may change both levels; the sliders follow unless both are 0.
void Tarnvox_Main::OnConfigure() {
  m_dlgConfig.do_modal();
  const Settings& settings = app_state().settings;
  if (settings.snd_rx_level == 0 && settings.snd_tx_level == 0) return;
  if (ui::Slider* control = slider(IDC_MIC_SLIDER)) control->set_pos(settings.snd_rx_level);
  if (ui::Slider* control = slider(IDC_SPK_SLIDER)) control->set_pos(settings.snd_tx_level);
}

// Shut-down without a question.
void Tarnvox_Main::OnQuit() { send_close(); }

void Tarnvox_Main::OnGettingStarted() { ui::app_message_box(text::kGettingStarted, ui::mb::kIconInformation); }

void Tarnvox_Main::OnMouseMove() {}

void Tarnvox_Main::OnBnClickedHelp() { ui::app_message_box(text::kShortHelp, ui::mb::kOk); }

// The call history runs modally; what it ends with does not matter.
void Tarnvox_Main::OnBnClickedHistory() {
  tv_history dialog;
  dialog.do_modal();
}

// A click on an incoming or missed-call note puts the caller's number ready for a redial.
void Tarnvox_Main::OnStnClickedCallin() {
  const std::optional<std::string> number =
      number_from_incoming_note(item_text(IDC_CALLIN), app_state().current_call);
  if (!number) return;
  set_item_text(IDC_DIALNUM, *number);
  enable_item(IDC_DIAL, !number->empty());
  set_item_text(IDC_CALLIN, "");
}

// Minimising hides the window in the tray; closing asks first.
void Tarnvox_Main::OnSysCommand(ui::SysCommand command) {
  switch (command) {
    case ui::SysCommand::Minimize:
      show_window(ui::ShowCommand::Hide);
      return;
    case ui::SysCommand::Close:
      if (message_box(text::kExitQuestion, "", ui::mb::kYesNo | ui::mb::kIconQuestion) == ui::kIdNo) return;
      break;
    case ui::SysCommand::Restore:
      break;
  }
  Dialog::on_sys_command(command);
}

}  // namespace tvx::app
