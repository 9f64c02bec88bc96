// The tray icon: the welcome balloon when it is added, the extensions' states when the
// balloon is refreshed, and the icon's clicks.
#include <QCursor>

#include "app/store/app_state.h"
#include "app/main_window/main_menu.h"
#include "app/main_window/main_window.h"
#include "app/shell/resource_ids.h"
#include "app/shell/texts.h"
#include "app/main_window/window_texts.h"

namespace tvx::app {

namespace {
constexpr unsigned kBalloonTimeoutSeconds = 3;
}

// The balloon flag is set while a balloon is taken to be on screen; a refresh then waits
// until the balloon has timed out or been clicked, or the icon has been clicked.
void Tarnvox_Main::UpdateTrayIcon(bool modify) {
  if (!modify) {
    m_nid = ui::NotifyIconData{};
    m_nid.id = IDR_MAINFRAME;
    m_nid.flags = ui::nif::kMessage | ui::nif::kIcon | ui::nif::kTip | ui::nif::kInfo;
    m_nid.callback_message = WM_TRAY_NOTIFY;
    m_nid.icon_id = IDR_MAINFRAME;
    m_nid.tip = text::kProductVersion;
    m_nid.info = text::kTrayWelcome;
    m_nid.timeout_seconds = kBalloonTimeoutSeconds;
    m_nid.info_title = text::kProductVersion;
    m_nid.info_flags = ui::niif::kInfo;
    tray_.add(m_nid);
    m_bBalloonShown = true;
    return;
  }
  if (m_bBalloonShown) return;
  m_nid.timeout_seconds = kBalloonTimeoutSeconds;
  m_nid.tip = text::kProductVersion;
  m_nid.info_title = text::kProductVersion;
  m_nid.info = tray_balloon_text(app_state().account_slots);
  tray_.modify(m_nid);
  m_bBalloonShown = true;
}

void Tarnvox_Main::OnTrayNotify(ui::TrayEvent event) {
  switch (event) {
    case ui::TrayEvent::MouseMove:
      UpdateTrayIcon(true);
      break;
    case ui::TrayEvent::LeftButtonDown:
    case ui::TrayEvent::BalloonClick:
      m_bBalloonShown = false;
      if (is_window_visible()) {
        show_window(ui::ShowCommand::Hide);
      } else {
        show_centred();
      }
      break;
    case ui::TrayEvent::RightButtonUp: {
      m_bBalloonShown = true;
      set_foreground();
      const QPoint cursor = QCursor::pos();
      set_foreground();
      main_popup_menu().track(cursor, this, ui::tpm::kRightButton);
      break;
    }
    case ui::TrayEvent::BalloonTimeout:
      m_bBalloonShown = false;
      break;
  }
}

void Tarnvox_Main::show_centred() {
  center_window();
  show_window(ui::ShowCommand::Restore);
  focus_item(IDC_HANGUP);
}

}  // namespace tvx::app
