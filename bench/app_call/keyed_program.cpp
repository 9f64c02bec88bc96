// The softphone program as app/shell/main.cpp runs it, plus one input: each line on
// standard input names a key ("Return", "Escape", a digit) that is pressed in the window
// holding the focus, as a desktop would deliver it. Offscreen there is no desktop to type
// into, so a benchmark answers and ends calls through this.
#include <QSocketNotifier>
#include <QTest>
#include <QWidget>
#include <unistd.h>

#include <map>
#include <string>

#include "app/shell/skinned_app.h"
#include "platform/ui/application.h"

namespace {

const std::map<std::string, Qt::Key>& key_names() {
  static const std::map<std::string, Qt::Key> names = {
      {"Return", Qt::Key_Return}, {"Escape", Qt::Key_Escape}, {"BackSpace", Qt::Key_Backspace},
      {"0", Qt::Key_0}, {"1", Qt::Key_1}, {"2", Qt::Key_2}, {"3", Qt::Key_3}, {"4", Qt::Key_4},
      {"5", Qt::Key_5}, {"6", Qt::Key_6}, {"7", Qt::Key_7}, {"8", Qt::Key_8}, {"9", Qt::Key_9}};
  return names;
}

// The window a key goes to: the modal one on top (the main window runs modally), at its
// focused control when it has one.
QWidget* key_target() {
  QWidget* window = QApplication::activeModalWidget();
  if (window == nullptr) window = QApplication::activeWindow();
  if (window == nullptr) return nullptr;
  return window->focusWidget() != nullptr ? window->focusWidget() : window;
}

// Reads whole lines from standard input and presses the key each names.
class KeyInput {
 public:
  KeyInput() : notifier_(STDIN_FILENO, QSocketNotifier::Read) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { read_keys(); });
  }

 private:
  void read_keys() {
    char chunk[256];
    const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (got <= 0) {
      notifier_.setEnabled(false);  // the other end is gone: no more keys
      return;
    }
    pending_.append(chunk, static_cast<size_t>(got));
    for (size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
      const std::string name = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      const auto key = key_names().find(name);
      QWidget* target = key_target();
      if (key != key_names().end() && target != nullptr) QTest::keyClick(target, key->second);
    }
  }

  QSocketNotifier notifier_;
  std::string pending_;
};

}  // namespace

int main(int argc, char** argv) {
  tvx::ui::Application qt(argc, argv);
  KeyInput keys;
  tvx::app::CTarnvox_SkinedApp app;
  app.InitInstance();
  return app.ExitInstance();
}
