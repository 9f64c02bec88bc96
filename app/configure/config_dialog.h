#pragma once
// The Configure dialog (dialog 139): the tab strip of the Extension, Hardware and
// Advanced pages. Each opening builds the pages afresh from the current settings and
// slots; closing it writes the extensions to the database.
#include <QPointer>

#include "app/configure/account_page.h"
#include "app/configure/advanced_page.h"
#include "app/configure/hardware_page.h"
#include "platform/ui/dialog.h"
#include "platform/ui/image_list.h"

namespace tvx::app {

ui::DialogTemplate config_dialog_template();

class tv_config_main : public ui::Dialog {
 public:
  tv_config_main();

  bool OnInitDialog();
  // Shows the page of the tab the user chose.
  void OnTcnSelchangeTab();
  // The closing steps: the loopback test ends, table account is rewritten from the slots,
  // and the dialog ends.
  void OnClose();

  tv_config_acnt& extension_page() { return m_pageAcnt; }
  tv_config_hw& hardware_page() { return m_pageHw; }
  tv_config_adv& advanced_page() { return m_pageAdv; }
  // The page on show; null while the dialog has no window.
  const ui::Dialog* current_page() const { return m_hCurPage; }
  const ui::ImageList& image_list() const { return m_imageList; }

 protected:
  bool on_init_dialog() override { return OnInitDialog(); }
  void on_close() override { OnClose(); }
  // Enter and Esc that reach the dialog itself close it as the close box does, so that a
  // running test is ended and the extensions are kept.
  void on_ok() override { OnClose(); }
  void on_cancel() override { OnClose(); }

 private:
  void skin_dialog();
  void build_tabs();
  void place_pages();
  void show_page(ui::Dialog& page);

  ui::ImageList m_imageList;
  tv_config_acnt m_pageAcnt;
  tv_config_adv m_pageAdv;
  tv_config_hw m_pageHw;
  QPointer<ui::TabControl> m_tab;  // the strip of the current window, gone with it
  ui::Dialog* m_hCurPage = nullptr;
};

}  // namespace tvx::app
