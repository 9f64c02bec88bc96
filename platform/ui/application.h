#pragma once
// The application object of the dialog layer. Create exactly one Application (in place of
// a plain QApplication) before any dialog: it gives every dialog its keyboard
// pre-translation, holds the main window and the application title, and knows the
// program directory.
#include <QApplication>
#include <QPointer>
#include <functional>
#include <string>
#include <string_view>

namespace tvx::ui {

class Dialog;

class Application : public QApplication {
  Q_OBJECT

 public:
  Application(int& argc, char** argv);

  // Offers each key press to the dialogs around its receiver (innermost first, up to the
  // receiver's window) through Dialog::pre_translate before any control sees it.
  bool notify(QObject* receiver, QEvent* event) override;
};

// The application's main window (the dialog that runs for the program's life); null
// until set.
void set_main_window(Dialog* window);
Dialog* main_window();

// The application title: the caption of app_message_box, kept as Qt's application name.
void set_application_title(std::string_view title);
std::string application_title();

// The directory of the running executable, with a trailing '/'.
std::string program_directory();

// Runs the task on the UI thread later; safe to call from any thread. The task is dropped
// when `context` (if given) is destroyed first.
void post_to_ui(std::function<void()> task, QObject* context = nullptr);

}  // namespace tvx::ui
