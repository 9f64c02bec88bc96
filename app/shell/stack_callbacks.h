#pragma once
// The four callbacks the application gives the stack. They run on whatever thread the
// stack reports on. A report made on the UI thread (inside a stack call the UI made) is
// handled at once; a report from another thread is taken as a snapshot and posted to the
// UI thread without waiting, so the application's state and the widgets are touched on
// the UI thread alone and no lock of the application's own is ever held across a call
// into the stack.
#include "stack/ua/ua.h"

namespace tvx::app {

void on_incoming_call(int acc_id, int call_id);
void on_call_state(int call_id);
void on_call_media_state(int call_id);
void on_reg_state(int acc_id);

// The four, ready for the stack's configuration.
ua::Callbacks stack_callbacks();

}  // namespace tvx::app
