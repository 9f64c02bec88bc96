#include "app/configure/config_dialog.h"

#include "app/shell/resource_ids.h"
#include "app/store/app_state.h"
#include "app/store/store.h"
#include "platform/skin/skin_se.h"
#include "platform/ui/resources.h"
#include "res/ui/strings.h"
#include "stack/ua/ua.h"

namespace tvx::app {

namespace {

constexpr QSize kTabSize(100, 27);

// Edges of the pages' rectangle inside the dialog's client rectangle, in pixels.
constexpr int kPageInsetLeft = 20;
constexpr int kPageInsetRight = 20;
constexpr int kPageInsetTop = 50;
constexpr int kPageInsetBottom = 40;

}  // namespace

tv_config_main::tv_config_main() : Dialog(config_dialog_template()) {
  using ui::Notify;
  message_map()
      .on(Notify::SelectionChanged, IDC_CONFIG_TAB, [this] { OnTcnSelchangeTab(); })
      .on(Notify::Clicked, IDC_CONFIG_HELP, [] {});  // the hidden button does nothing
}

// Runs at every opening.
bool tv_config_main::OnInitDialog() {
  const QIcon icon = ui::load_icon(res::kIconConfigure);
  set_icons(icon, icon);
  skin_dialog();
  build_tabs();

  // The pages are children of the dialog itself, each initialised as it is created.
  m_pageAcnt.create(this);
  m_pageHw.create(this);
  m_pageAdv.create(this);
  m_hCurPage = nullptr;
  show_page(m_pageAcnt);
  place_pages();
  return true;
}

void tv_config_main::skin_dialog() {
  skin::SkinSE_Init(this, 1);
  skin::SkinSE_Attach(this, nullptr);
}

// Three tabs with the icons 200-202; icon 203 is in the list too, on no tab.
void tv_config_main::build_tabs() {
  m_imageList.clear();
  for (const int icon : {res::kIconTabExtension, res::kIconTabHardware, res::kIconTabAdvanced, res::kIconConfigure}) {
    m_imageList.add(ui::load_icon(icon));
  }
  m_tab = tab_control(IDC_CONFIG_TAB);
  if (m_tab == nullptr) return;
  m_tab->insert_item(0, "Extension", 0);
  m_tab->insert_item(1, "Hardware", 1);
  m_tab->insert_item(2, "Advanced", 2);
  m_tab->set_cur_sel(0);
  m_tab->set_item_size(kTabSize);
  m_tab->set_image_list(&m_imageList);
}

// Every page takes the client rectangle less the insets.
void tv_config_main::place_pages() {
  const QRect pages = client_rect().adjusted(kPageInsetLeft, kPageInsetTop, -kPageInsetRight, -kPageInsetBottom);
  for (ui::Dialog* page : {static_cast<ui::Dialog*>(&m_pageAcnt), static_cast<ui::Dialog*>(&m_pageHw),
                           static_cast<ui::Dialog*>(&m_pageAdv)}) {
    page->setGeometry(pages);
  }
}

void tv_config_main::show_page(ui::Dialog& page) {
  if (m_hCurPage != nullptr) m_hCurPage->show_window(ui::ShowCommand::Hide);
  page.show();
  m_hCurPage = &page;
}

// A hidden page keeps running: its timers and a loopback test go on.
void tv_config_main::OnTcnSelchangeTab() {
  if (m_tab == nullptr) return;
  switch (m_tab->cur_sel()) {
    case 0: show_page(m_pageAcnt); break;
    case 1: show_page(m_pageHw); break;
    case 2: show_page(m_pageAdv); break;
    default: break;
  }
}

void tv_config_main::OnClose() {
  m_imageList.clear();
  if (m_tab != nullptr) m_tab->set_image_list(nullptr);
  if (m_pageHw.m_bTesting) {
    ua::conf_disconnect(ua::kSoundDeviceSlot, ua::kSoundDeviceSlot);
    m_pageHw.m_bTesting = false;
  }
  const AppState& state = app_state();
  save_accounts(state.cfg_db.get(), state.account_slots);
  m_tab = nullptr;
  m_hCurPage = nullptr;
  end_dialog(ui::kIdCancel);
}

}  // namespace tvx::app
