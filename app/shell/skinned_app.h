#pragma once
// The application object: installs the skin, runs the main window for the program's
// whole life and uninstalls the skin after it.
#include <string>

namespace tvx::app {

class CTarnvox_SkinedApp {
 public:
  // program_dir: as for the main window (empty: the program's own directory).
  explicit CTarnvox_SkinedApp(std::string program_dir = {});

  // Runs the main window modally; returns true once it has ended.
  bool InitInstance();
  // The process's exit code after the main window has ended.
  int ExitInstance();

 private:
  std::string program_dir_;
};

}  // namespace tvx::app
