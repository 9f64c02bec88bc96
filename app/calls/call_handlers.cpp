// The calls: placing, answering and ending them, the ring and key tones, DTMF and the
// keyboard of the main window. These are the entry points the window and the stack's
// call callbacks reach; the call logic fills them.
#include "app/main_window/main_window.h"
#include "app/shell/stack_reports.h"

namespace tvx::app {

void Tarnvox_Main::OnBnClickedDial() {}

void Tarnvox_Main::OnBnClickedHangup() {}

void Tarnvox_Main::PressKey(const char* /*key*/) {}

bool Tarnvox_Main::PreTranslateMessage(const ui::KeyInfo& /*key*/) {
  // Every key press is the window's own: Enter and Esc must never end the main window.
  return true;
}

void handle_incoming_call(const CallReport& /*report*/) {}

void handle_call_state(const CallReport& /*report*/) {}

void handle_call_media_state(const CallReport& /*report*/) {}

}  // namespace tvx::app
