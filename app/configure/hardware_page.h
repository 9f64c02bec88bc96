#pragma once
// The Hardware page (dialog 143) of the Configure dialog: picks the microphone and the
// speaker, sets their volumes, shows their signal levels and runs a loopback test that
// plays the microphone into the speaker.
#include "platform/ui/dialog.h"

namespace tvx::app {

// The page's template: a child dialog without caption, hidden at creation.
ui::DialogTemplate hardware_page_template();

class tv_config_hw : public ui::Dialog {
 public:
  tv_config_hw();

  bool OnInitDialog();
  // Both lists make one selection: the pair of devices goes to the stack and the settings.
  void OnCbnSelchangeMicrophone();
  void OnCbnSelchangeSpeaker();
  void OnBnClickedTest();
  void OnTimer(int id);
  void OnHScroll(int control_id);
  void OnBnClickedHelp();

  // True while the loopback test runs.
  bool testing() const { return m_bTesting; }

 protected:
  bool on_init_dialog() override { return OnInitDialog(); }
  // Enter and Esc inside the page end nothing.
  void on_ok() override {}
  void on_cancel() override {}
  void on_timer(int id) override { OnTimer(id); }

 private:
  // The Configure dialog's close box ends a running test.
  friend class tv_config_main;

  void skin_page();
  void fill_device_lists();
  void select_devices();

  bool m_bTesting = false;
};

}  // namespace tvx::app
