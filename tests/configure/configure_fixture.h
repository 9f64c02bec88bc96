#pragma once
// The Configure dialog run modally in this process on Qt's offscreen platform, over a
// real configuration database in a temporary program directory and the real stack
// (created and initialised; the bridge runs on whatever sound device opens). It shares
// the main window fixture's directory, message boxes and pictures.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/configure/config_dialog.h"
#include "app/shell/resource_ids.h"
#include "app/shell/stack_rules.h"
#include "stack/media/conference.h"
#include "stack/media/endpoint.h"
#include "stack/ua/ua_internal.h"
#include "tests/app/window_fixture.h"

namespace tvx::app::testing {

// Runs the event loop until done() holds or the deadline passes; returns done().
inline bool run_events_until(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    wait_ms(20);
  }
  return true;
}

// Chooses a tab as the user does, with a click on it.
inline void click_tab(tv_config_main& dialog, int index) {
  ui::TabControl* tabs = dialog.tab_control(IDC_CONFIG_TAB);
  ASSERT_NE(tabs, nullptr);
  QTest::mouseClick(tabs->bar(), Qt::LeftButton, {}, tabs->bar()->tabRect(index).center());
}

// Moves a volume slider of the Hardware page as the user does: the position, then the
// notification.
inline void move_slider(tv_config_hw& page, int id, int position) {
  page.slider(id)->set_pos(position);
  page.notify(ui::NotifyInfo{ui::Notify::Scroll, id, -1, {}});
}

class ConfigureTest : public OffscreenTest {
 protected:
  void SetUp() override {
    app_state() = AppState{};
    ui::set_application_title(text::kAppTitle);
    answerer_ = std::make_unique<ui::ScopedMessageBoxAnswerer>([this](const ui::MessageBoxRequest& request) {
      boxes_.push_back(request);
      return ui::kIdOk;
    });
    AppState& state = app_state();
    state.app_dir = dir_.dir_with_separator();
    ASSERT_TRUE(state.cfg_db.open(state.app_dir + "TVXcfgV2.dat"));
    run_sql(db(), read_file(TVX_DB_SCHEMA));
    state.settings.local_sip_port = kDefaultSipPort;
    state.settings.local_rtp_port_start = kDefaultRtpPortStart;
    state.settings.snd_rx_level = 30;
    state.settings.snd_tx_level = 30;

    install_stack_rules();
    ASSERT_EQ(ua::create(), base::kSuccess);
    ua::LoggingConfig log_cfg;
    log_cfg.level = 3;
    log_cfg.console_level = 1;
    ASSERT_EQ(ua::init(ua::Config{}, log_cfg, ua::MediaConfig{}), base::kSuccess);
  }

  void TearDown() override {
    if (ua::is_created()) ua::destroy();
    app_state() = AppState{};
  }

  sqlite3* db() const { return app_state().cfg_db.get(); }
  std::vector<std::string> query(const std::string& sql) const { return column_texts(db(), sql); }

  // Runs the dialog modally and `body` once inside its modal loop. A dialog the body
  // leaves open is ended without its closing steps, and the test fails.
  int run_dialog(tv_config_main& dialog, const std::function<void(tv_config_main&)>& body) {
    bool ran = false;
    QTimer driver;
    // The modal loop ends soon after the body's closing step; if it still runs a while
    // later, the body left the dialog open.
    QTimer left_open;
    left_open.setSingleShot(true);
    QObject::connect(&left_open, &QTimer::timeout, [&] {
      if (!dialog.in_modal_run()) return;
      ADD_FAILURE() << "the dialog is still open after the test's steps";
      dialog.end_dialog(ui::kIdCancel);
    });
    QObject::connect(&driver, &QTimer::timeout, [&] {
      if (ran || !dialog.in_modal_run()) return;
      ran = true;
      driver.stop();
      body(dialog);
      left_open.start(500);
    });
    driver.start(5);
    const int code = dialog.do_modal();
    EXPECT_TRUE(ran);
    return code;
  }

  // Opens, runs the body, and closes with the close box.
  void run_and_close(tv_config_main& dialog, const std::function<void(tv_config_main&)>& body) {
    run_dialog(dialog, [&](tv_config_main& d) {
      body(d);
      d.send_sys_command(ui::SysCommand::Close);
    });
  }

  // True while the bridge plays the sound device's capture into its own playback.
  static bool loopback_connected() {
    const std::lock_guard lock(ua::detail::api_mutex());
    media::Endpoint* endpoint = ua::detail::media_endpoint();
    return endpoint != nullptr && endpoint->conference().is_connected(0, 0);
  }
};

}  // namespace tvx::app::testing
