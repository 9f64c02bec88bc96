#pragma once
// The Advanced page (dialog 142) of the Configure dialog: the local SIP and RTP ports for
// the next start and the "Media Transmission Enhanced" switch (the priority of codec
// "red").
#include "platform/ui/dialog.h"

namespace tvx::app {

// The page's template: a child dialog without caption, hidden at creation.
ui::DialogTemplate advanced_page_template();

class tv_config_adv : public ui::Dialog {
 public:
  tv_config_adv();

  bool OnInitDialog();
  void OnBnClickedApply();
  void OnBnClickedHelp();

 protected:
  bool on_init_dialog() override { return OnInitDialog(); }
  // Enter and Esc inside the page end nothing.
  void on_ok() override {}
  void on_cancel() override {}

 private:
  void skin_page();
};

}  // namespace tvx::app
