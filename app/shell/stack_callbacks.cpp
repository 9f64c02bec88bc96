#include "app/shell/stack_callbacks.h"

#include <QCoreApplication>
#include <QThread>
#include <functional>

#include "app/main_window/main_window.h"
#include "app/shell/stack_reports.h"
#include "platform/ui/application.h"

namespace tvx::app {

namespace {

bool on_ui_thread() {
  const QCoreApplication* application = QCoreApplication::instance();
  return application != nullptr && QThread::currentThread() == application->thread();
}

// Runs the handler now on the UI thread, or later there when called from another thread.
// A report that arrives after shut-down, or after the main window is gone, is dropped.
void deliver(std::function<void()> handler) {
  if (on_ui_thread()) {
    handler();
    return;
  }
  ui::Dialog* window = ui::main_window();
  if (window == nullptr) return;
  // Qt drops the task when the window is gone first; the window is checked again there.
  ui::post_to_ui(
      [handler = std::move(handler)] {
        const auto* current = dynamic_cast<Tarnvox_Main*>(ui::main_window());
        if (current != nullptr && !current->is_shut_down()) handler();
      },
      window);
}

CallReport call_snapshot(int acc_id, int call_id) {
  CallReport report;
  report.acc_id = acc_id;
  report.call_id = call_id;
  report.has_info = ua::call_get_info(call_id, &report.info) == base::kSuccess;
  report.user_data = ua::call_get_user_data(call_id);
  return report;
}

}  // namespace

void on_incoming_call(int acc_id, int call_id) {
  deliver([report = call_snapshot(acc_id, call_id)] { handle_incoming_call(report); });
}

void on_call_state(int call_id) {
  deliver([report = call_snapshot(-1, call_id)] { handle_call_state(report); });
}

void on_call_media_state(int call_id) {
  deliver([report = call_snapshot(-1, call_id)] { handle_call_media_state(report); });
}

void on_reg_state(int acc_id) {
  RegReport report;
  report.acc_id = acc_id;
  report.has_info = ua::acc_get_info(acc_id, &report.info) == base::kSuccess;
  deliver([report] { handle_reg_state(report); });
}

ua::Callbacks stack_callbacks() {
  ua::Callbacks callbacks;
  callbacks.on_incoming_call = on_incoming_call;
  callbacks.on_call_media_state = on_call_media_state;
  callbacks.on_call_state = on_call_state;
  callbacks.on_reg_state = on_reg_state;
  return callbacks;
}

}  // namespace tvx::app
