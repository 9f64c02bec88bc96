#include "app/shell/skinned_app.h"

#include <QCoreApplication>

#include "app/main_window/main_window.h"
#include "app/shell/skin_calls.h"
#include "app/store/app_state.h"
#include "app/store/store.h"
#include "res/ui/strings.h"
#include "platform/ui/application.h"
#include "platform/ui/termination.h"

namespace tvx::app {

CTarnvox_SkinedApp::CTarnvox_SkinedApp(std::string program_dir) : program_dir_(std::move(program_dir)) {}

bool CTarnvox_SkinedApp::InitInstance() {
  // The framework's profile name; the program stores nothing under it.
  QCoreApplication::setOrganizationName("Kelvadrin");
  ui::set_application_title(res::kAppTitle);
  install_skin();
  {
    Tarnvox_Main window(program_dir_);
    ui::set_main_window(&window);
    // A signal or the end of the desktop session ends the program as Quit does; when the
    // session manager asks for the data first, the settings row is written.
    const ui::TerminationRequests termination([](const char*) { ui::end_program_in_order(); },
                                              [] {
                                                const AppState& state = app_state();
                                                if (state.cfg_db.is_open()) save_settings(state.cfg_db.get(), state.settings);
                                              });
    window.do_modal();
    ui::set_main_window(nullptr);
  }
  return true;
}

int CTarnvox_SkinedApp::ExitInstance() {
  uninstall_skin();
  return 0;
}

}  // namespace tvx::app
