#pragma once
// Requests from outside to end the program: SIGTERM, SIGINT and SIGHUP (a logout, `kill`,
// a service manager, Ctrl+C, a closed terminal) and the end of the desktop session. Each
// becomes one call on the UI thread, where the program can end the way its own Quit does.
//
// The signal handler only writes the signal's number into a pipe, which is
// async-signal-safe; a socket notifier on the UI thread reads it. So at most one
// TerminationRequests may exist at a time: the handler's pipe is process-wide.
#include <QObject>
#include <QSocketNotifier>
#include <csignal>
#include <functional>
#include <memory>

namespace tvx::ui {

class TerminationRequests : public QObject {
 public:
  // on_request: runs on the UI thread for each request, with what asked ("SIGTERM",
  // "session end" ...). on_commit_data: the session manager asks for data to be saved
  // (the session may still go on); may be empty.
  TerminationRequests(std::function<void(const char* what)> on_request, std::function<void()> on_commit_data);
  ~TerminationRequests() override;  // restores the signals' previous handlers
  TerminationRequests(const TerminationRequests&) = delete;
  TerminationRequests& operator=(const TerminationRequests&) = delete;

  bool installed() const { return notifier_ != nullptr; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void read_signals();

  std::function<void(const char*)> on_request_;
  std::function<void()> on_commit_data_;
  int pipe_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
  struct sigaction previous_[3] = {};
};

// Ends the program in order, as a user would: an open popup menu closes, every modal window
// above the main window gets its close request (the innermost first, each as its close box
// would), then the main
// window gets its close request once its own modal run is the innermost again, as Quit
// does. Harmless to call again while it is in progress.
void end_program_in_order();

}  // namespace tvx::ui
