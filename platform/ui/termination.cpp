#include "platform/ui/termination.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/ui/application.h"
#include "platform/ui/dialog.h"

#ifndef QT_NO_SESSIONMANAGER
#include <QSessionManager>
#endif

namespace tvx::ui {

namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};
// How often the ordered end looks again while inner modal runs unwind.
constexpr int kRetryMs = 20;

// The write end of the pipe, for the handler: the one process-wide value a signal handler
// can reach. -1 while no TerminationRequests exists.
volatile sig_atomic_t g_signal_pipe = -1;

extern "C" void on_termination_signal(int number) {
  const int saved_errno = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  if (g_signal_pipe >= 0) {
    [[maybe_unused]] const ssize_t put = ::write(g_signal_pipe, &byte, 1);
  }
  errno = saved_errno;
}

const char* signal_name(int number) {
  switch (number) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "signal";
  }
}

}  // namespace

TerminationRequests::TerminationRequests(std::function<void(const char*)> on_request,
                                         std::function<void()> on_commit_data)
    : on_request_(std::move(on_request)), on_commit_data_(std::move(on_commit_data)) {
  if (QCoreApplication* app = QCoreApplication::instance(); app != nullptr) {
    // The session manager's end of the session arrives as a Quit event for the application.
    app->installEventFilter(this);
#ifndef QT_NO_SESSIONMANAGER
    if (auto* gui = qobject_cast<QGuiApplication*>(app); gui != nullptr) {
      connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
        if (on_commit_data_) on_commit_data_();
      });
    }
#endif
  }
  if (g_signal_pipe >= 0 || ::pipe2(pipe_, O_NONBLOCK | O_CLOEXEC) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { read_signals(); });
  g_signal_pipe = pipe_[1];
  struct sigaction action = {};
  action.sa_handler = on_termination_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &action, &previous_[i]);
}

TerminationRequests::~TerminationRequests() {
  if (notifier_) {
    for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
    g_signal_pipe = -1;
    notifier_.reset();
  }
  for (int fd : pipe_) {
    if (fd >= 0) ::close(fd);
  }
}

void TerminationRequests::read_signals() {
  std::array<unsigned char, 16> received{};
  ssize_t got = 0;
  while ((got = ::read(pipe_[0], received.data(), received.size())) > 0) {
    for (ssize_t i = 0; i < got; ++i) {
      if (on_request_) on_request_(signal_name(received[static_cast<size_t>(i)]));
    }
  }
}

bool TerminationRequests::eventFilter(QObject* watched, QEvent* event) {
  if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
    // Taken over: left to Qt, every window would get its close request in no set order
    // and every event loop would be told to end at once.
    if (on_request_) on_request_("session end");
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void end_program_in_order() {
  Dialog* main = main_window();
  if (main == nullptr || !main->has_window()) return;  // not running yet, or ended already
  QWidget* innermost = QApplication::activePopupWidget();  // an open menu runs a loop of its own
  if (innermost == nullptr) innermost = QApplication::activeModalWidget();
  if (innermost != nullptr && innermost != main) {
    innermost->close();
    QTimer::singleShot(kRetryMs, main, [] { end_program_in_order(); });
    return;
  }
  if (!main->in_modal_run()) {
    // Still starting: the main window's run begins once start-up is done.
    QTimer::singleShot(kRetryMs, main, [] { end_program_in_order(); });
    return;
  }
  main->send_close();
}

}  // namespace tvx::ui
