#include "app/main_window/main_window.h"

#include "app/shell/resource_ids.h"

namespace tvx::app {

Tarnvox_Main::Tarnvox_Main(std::string program_dir)
    : Dialog(main_window_template()), program_dir_(std::move(program_dir)) {
  build_message_map();
  tray_.set_handler([this](ui::TrayEvent event) { OnTrayNotify(event); });
}

Tarnvox_Main::~Tarnvox_Main() = default;

// The window's messages, in this order:
//   WM_CLOSE                      on_close()         -> OnClose
//   BN_CLICKED 1018, 1019, 1020   Dial, History, Hangup
//   STN_CLICKED 1011              the incoming note
//   BN_CLICKED 1021 to 1032       the twelve dial keys
//   WM_TIMER                      on_timer()         -> OnTimer
//   WM_HSCROLL                    Scroll from any slider
//   WM_CONTEXTMENU                on_context_menu()  -> OnContextMenu
//   commands 32772, 32771, 32774, 32773   About, Configure, Quit, Getting started
//   WM_TRAY_NOTIFY                the tray icon's handler -> OnTrayNotify
//   WM_MOUSEMOVE                  default processing only (nothing bound)
//   WM_SYSCOMMAND                 on_sys_command()   -> OnSysCommand
//   BN_CLICKED 1071               the short help
// Window messages arrive through the dialog's virtual functions; the control and menu
// notifications through the map below, in the same order.
void Tarnvox_Main::build_message_map() {
  using ui::Notify;
  ui::MessageMap& map = message_map();
  map.on(Notify::Clicked, IDC_DIAL, [this] { OnBnClickedDial(); })
      .on(Notify::Clicked, IDC_HISTORY, [this] { OnBnClickedHistory(); })
      .on(Notify::Clicked, IDC_HANGUP, [this] { OnBnClickedHangup(); })
      .on(Notify::Clicked, IDC_CALLIN, [this] { OnStnClickedCallin(); });
  static constexpr const char* kKeys[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#"};
  for (int key = 0; key < 12; ++key) {
    map.on(Notify::Clicked, IDC_KEY1 + key, [this, text = kKeys[key]] { PressKey(text); });
  }
  map.on(Notify::Scroll, ui::kAnyControl, [this](const ui::NotifyInfo& info) { OnHScroll(info.id); })
      .on(Notify::Command, ID_ABOUT, [this] { OnAbout(); })
      .on(Notify::Command, ID_CONFIGURE, [this] { OnConfigure(); })
      .on(Notify::Command, ID_QUIT, [this] { OnQuit(); })
      .on(Notify::Command, ID_GETTING_STARTED, [this] { OnGettingStarted(); })
      .on(Notify::Clicked, IDC_HELP, [this] { OnBnClickedHelp(); });
}

}  // namespace tvx::app
