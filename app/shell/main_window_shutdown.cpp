// Shut-down: the close request saves the settings, tears the media and the stack down,
// removes the tray icon and ends the window. The database stays open until the process
// ends.
#include "app/store/app_state.h"
#include "app/main_window/main_window.h"
#include "app/shell/media_release.h"
#include "app/store/store.h"
#include "stack/ua/ua.h"

namespace tvx::app {

void Tarnvox_Main::OnClose() {
  if (!shut_down_) {
    AppState& state = app_state();
    save_settings(state.cfg_db.get(), state.settings);
    destroy_key_tone();
    state.app_pool.reset();
    ua::destroy();  // ends whatever calls and registrations are still running
    tray_.remove();
    shut_down_ = true;
  }
  Dialog::on_close();  // ends the modal run as Cancel
}

}  // namespace tvx::app
