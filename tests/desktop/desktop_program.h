#pragma once
// The whole softphone program run on a real X desktop, as a person starts it: a copy of the
// built program in a temporary program directory (the program directory is the directory
// of the running executable, so a copy, not a link) with its skin and a database prepared
// by the test, on ports reserved for this test process.
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/udp_ports.h"
#include "tests/desktop/x_desktop.h"
#include "tests/peers/child_process.h"
#include "tests/peers/peer_env.h"

namespace tvx::desktop {

inline constexpr char kAppTitle[] = "CORVANE Softphone KDR Z28";

// The program directory: the program, its skin and "TVXcfgV2.dat" made from the schema,
// with this test's SIP and RTP ports and no first run.
class ProgramDir {
 public:
  ProgramDir();
  const std::filesystem::path& path() const { return scratch_.path(); }
  std::filesystem::path database_path() const { return path() / "TVXcfgV2.dat"; }
  std::filesystem::path log_path() const { return path() / "tvx_log.dat"; }
  uint16_t sip_port() const { return sip_ports_.base(); }
  uint16_t rtp_port() const { return rtp_ports_.base(); }

  // Runs SQL on the database (while the program does not run); false with the error text
  // in last_error() when it fails.
  bool sql(const std::string& statements);
  // Every row of a query, each as its columns' texts ("NULL" for NULL).
  std::vector<std::vector<std::string>> rows(const std::string& query);
  const std::string& last_error() const { return last_error_; }

  // Lets the reserved ports go, for the program to bind; other test processes still keep
  // away from them.
  void release_ports();

 private:
  tvx::peers::ScratchDir scratch_;
  tvx::app::testing::HeldPorts sip_ports_{11};
  tvx::app::testing::HeldPorts rtp_ports_{20};
  std::string last_error_;
};

class DesktopProgram {
 public:
  // Starts the copied program on the desktop's display with Qt's X11 platform, from its own
  // directory (also its working directory).
  bool start(XDesktop& desktop, ProgramDir& dir);
  // An environment variable for the next start.
  void set_environment(const std::string& name, const std::string& value) { extra_env_[name] = value; }
  pid_t pid() const { return process_.pid(); }

  // Waits for the main window: the program's window with the application's title and the
  // main window's size (message boxes carry the same title but are smaller).
  std::optional<Window> wait_for_main_window(Millis timeout);
  std::optional<int> wait_exit(Millis timeout) { return process_.wait_exit(timeout); }
  void stop() { process_.stop(); }
  // The program's output and the end of its log file, for failure messages.
  std::string describe();

 private:
  XDesktop* desktop_ = nullptr;
  ProgramDir* dir_ = nullptr;
  tvx::peers::ChildProcess process_;
  std::map<std::string, std::string> extra_env_;
};

}  // namespace tvx::desktop
