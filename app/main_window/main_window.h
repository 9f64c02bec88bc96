#pragma once
// The main window: start-up and shut-down of the whole program, the default extension's
// state, the call's notes and progress, the dial pad, the volume sliders, the popup menu,
// the help texts and the tray icon with its balloon.
#include <string>

#include "app/configure/config_dialog.h"
#include "platform/ui/dialog.h"
#include "platform/ui/tray_icon.h"

namespace tvx::app {

// The window's template (dialog 138).
ui::DialogTemplate main_window_template();

class Tarnvox_Main : public ui::Dialog {
 public:
  // program_dir: where the database, the ring file and the log file lie; empty means the
  // directory of the running program.
  explicit Tarnvox_Main(std::string program_dir = {});
  ~Tarnvox_Main() override;

  // Start-up: brings the stack up and fills the window. Ends the process on failure.
  bool OnInitDialog();
  // Shut-down: saves the settings, tears the media and the stack down, removes the tray
  // icon and ends the window.
  void OnClose();

  // Adds the tray icon (modify false) or refreshes its balloon with the extensions'
  // states (modify true; ignored while a balloon is taken to be on screen).
  void UpdateTrayIcon(bool modify);
  void OnConfigure();

  // Handlers of the message map.
  void OnTimer(int id);
  void OnHScroll(int control_id);
  void OnContextMenu(QPoint global_point);
  void OnAbout();
  void OnQuit();
  void OnGettingStarted();
  void OnTrayNotify(ui::TrayEvent event);
  void OnMouseMove();
  void OnSysCommand(ui::SysCommand command);
  void OnBnClickedHelp();
  void OnBnClickedHistory();
  void OnStnClickedCallin();

  // The calls' handlers.
  void OnBnClickedDial();
  void OnBnClickedHangup();
  void PressKey(const char* key);
  bool PreTranslateMessage(const ui::KeyInfo& key);

  // The tray icon as the desktop holds it, and the record last sent to it.
  const ui::TrayIcon& tray_icon() const { return tray_; }
  ui::TrayIcon& tray_icon() { return tray_; }
  const ui::NotifyIconData& notify_icon_data() const { return m_nid; }
  bool balloon_shown() const { return m_bBalloonShown; }
  tv_config_main& config_dialog() { return m_dlgConfig; }
  // True once shut-down has run; later stack reports are dropped.
  bool is_shut_down() const { return shut_down_; }

 protected:
  bool on_init_dialog() override { return OnInitDialog(); }
  void on_close() override { OnClose(); }
  void on_sys_command(ui::SysCommand command) override { OnSysCommand(command); }
  void on_timer(int id) override { OnTimer(id); }
  void on_context_menu(QPoint global_point) override { OnContextMenu(global_point); }
  bool pre_translate_key(const ui::KeyInfo& key) override { return PreTranslateMessage(key); }

 private:
  void build_message_map();
  void skin_window();
  void start_stack();
  void set_sliders(uint8_t rx_level, uint8_t tx_level);
  void load_and_register_accounts();
  void show_centred();

  tv_config_main m_dlgConfig;
  ui::NotifyIconData m_nid;
  bool m_bBalloonShown = false;
  ui::TrayIcon tray_;
  std::string program_dir_;
  bool shut_down_ = false;
};

}  // namespace tvx::app
