#include "platform/ui/application.h"

#include <QKeyEvent>
#include <QMetaObject>
#include <filesystem>
#include <system_error>

#include "platform/ui/dialog.h"
#include "platform/ui/virtual_keys.h"

namespace tvx::ui {

namespace {

// The one main window of the process, as the framework keeps it.
QPointer<Dialog>& main_window_slot() {
  static QPointer<Dialog> window;
  return window;
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  // The dialogs end the program themselves; hiding the last window must not.
  setQuitOnLastWindowClosed(false);
}

bool Application::notify(QObject* receiver, QEvent* event) {
  // Qt hands a key press to the focus widget first and then to its parents; a dialog's
  // pre-translation must come before all of them, once per key press.
  if (event->type() == QEvent::KeyPress && receiver->isWidgetType()) {
    const KeyInfo key = key_info_from(*static_cast<QKeyEvent*>(event));
    for (QWidget* widget = static_cast<QWidget*>(receiver); widget != nullptr;
         widget = widget->parentWidget()) {
      if (auto* dialog = qobject_cast<Dialog*>(widget); dialog != nullptr && dialog->has_window()) {
        if (dialog->pre_translate(key)) return true;
      }
      if (widget->isWindow()) break;
    }
  }
  return QApplication::notify(receiver, event);
}

void set_main_window(Dialog* window) { main_window_slot() = window; }

Dialog* main_window() { return main_window_slot().data(); }

void set_application_title(std::string_view title) {
  QCoreApplication::setApplicationName(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
}

std::string application_title() { return QCoreApplication::applicationName().toStdString(); }

std::string program_directory() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "./";
  std::string directory = exe.parent_path().string();
  if (directory.empty() || directory.back() != '/') directory += '/';
  return directory;
}

void post_to_ui(std::function<void()> task, QObject* context) {
  QObject* target = context != nullptr ? context : QCoreApplication::instance();
  if (target == nullptr) return;
  QMetaObject::invokeMethod(target, std::move(task), Qt::QueuedConnection);
}

}  // namespace tvx::ui
