#pragma once
// The softphone's main window run in this process, on Qt's offscreen platform: a temporary
// program directory with the delivered database on free ports, message boxes answered by
// the test, the process's end turned into an exception, and the real stack.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/store/app_state.h"
#include "app/main_window/main_window.h"
#include "app/shell/process_exit.h"
#include "app/shell/sip_transport.h"
#include "app/shell/texts.h"
#include "platform/ui/application.h"
#include "platform/ui/message_box.h"
#include "stack/ua/ua.h"
#include "tests/app/udp_ports.h"
#include "tests/store/temp_db.h"

namespace tvx::app::testing {

inline std::string read_file(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct ProcessExited {
  int code;
};

// What the fixtures of the program's windows share: a temporary program directory, the
// message boxes the code under test shows, and pictures of the windows.
class OffscreenTest : public ::testing::Test {
 protected:
  static void save_screenshot(QWidget& widget, const char* name) {
    QDir().mkpath(TVX_SCREENSHOT_DIR);
    EXPECT_TRUE(widget.grab().save(QString(TVX_SCREENSHOT_DIR) + "/" + name));
  }

  TempDir dir_;
  std::unique_ptr<ui::ScopedMessageBoxAnswerer> answerer_;
  std::vector<ui::MessageBoxRequest> boxes_;
};

class WindowTest : public OffscreenTest {
 protected:
  void SetUp() override {
    app_state() = AppState{};
    previous_exit_ = set_process_exit_hook([](int code) { throw ProcessExited{code}; });
    ui::set_application_title(text::kAppTitle);
    answerer_ = std::make_unique<ui::ScopedMessageBoxAnswerer>([this](const ui::MessageBoxRequest& request) {
      boxes_.push_back(request);
      if ((request.flags & ui::mb::kButtonMask) == ui::mb::kYesNo) return yes_no_answer_;
      return ui::kIdOk;
    });
    program_dir_ = dir_.dir_with_separator();
    // The delivered database, then this test's ports and no first run unless asked.
    ASSERT_TRUE(db_.open(dir_.dir_with_separator() + "TVXcfgV2.dat"));
    run_sql(db_.get(), read_file(TVX_DB_SCHEMA));
    set_system("local_sip_port", sip_ports_.base());
    set_system("local_rtp_port_start", rtp_ports_.base());
    set_system("first_run", 0);
  }

  void TearDown() override {
    if (ua::is_created()) ua::destroy();
    set_process_exit_hook(previous_exit_);
    app_state() = AppState{};
  }

  void set_system(const std::string& column, int value) {
    run_sql(db_.get(), "update system set " + column + "='" + std::to_string(value) + "'");
  }
  std::vector<std::string> query(const std::string& sql) { return column_texts(db_.get(), sql); }

  // Runs the main window modally (the SIP ports but the first sip_ports_taken_ and the RTP
  // ports are let go right before): start-up, then `body` once inside its modal loop, then
  // Quit unless the body has ended the window. A Configure dialog that opens is closed
  // unless close_configure_ is false.
  int run_window(const std::function<void(Tarnvox_Main&)>& body) {
    Tarnvox_Main window(program_dir_);
    ui::set_main_window(&window);
    struct Unset {
      ~Unset() { ui::set_main_window(nullptr); }
    } unset;
    // One timer closes every Configure dialog that opens, also inside the body; another
    // runs the body once the window's modal loop runs.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (!close_configure_ || !window.config_dialog().in_modal_run()) return;
      ++configure_runs_;
      window.config_dialog().end_dialog(ui::kIdCancel);
    });
    closer.start(5);
    QTimer driver;
    bool ran = false;
    QObject::connect(&driver, &QTimer::timeout, [&] {
      if (ran || !window.in_modal_run()) return;
      ran = true;
      driver.stop();
      body(window);
      if (window.in_modal_run() && !window.is_shut_down()) window.OnQuit();
    });
    driver.start(5);
    // The ports stay held until the stack takes them, so that tests running in parallel
    // cannot pick them in between.
    sip_ports_.release_all_but_first(sip_ports_taken_);
    rtp_ports_.release();
    const int code = window.do_modal();
    EXPECT_TRUE(ran);
    return code;
  }

  // Start-up that must end the process: returns its exit code.
  int run_window_expecting_exit() {
    try {
      run_window([](Tarnvox_Main&) { ADD_FAILURE() << "start-up completed"; });
    } catch (const ProcessExited& exited) {
      return exited.code;
    }
    return -1;
  }

  std::vector<std::string> box_texts() const {
    std::vector<std::string> texts;
    for (const auto& box : boxes_) texts.push_back(box.text);
    return texts;
  }

  std::string program_dir_;
  Database db_;
  HeldPorts sip_ports_{1 + kSipPortRetries};
  HeldPorts rtp_ports_{8};
  int sip_ports_taken_ = 0;  // how many SIP ports, from the configured one, stay in use
  ProcessExitHook previous_exit_;
  int yes_no_answer_ = ui::kIdYes;
  int configure_runs_ = 0;
  bool close_configure_ = true;  // end every Configure dialog that opens
};

// Lets the window's own event loop run for a while (timers tick, posted reports arrive).
inline void wait_ms(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

inline AccountSlot extension(const char* user, const char* status, bool online, bool is_default) {
  AccountSlot slot;
  slot.reg_srv = "10.0.0.5:8060";
  slot.reg_user = user;
  slot.label_user = user;
  slot.status = status;
  slot.online = online;
  slot.is_default = is_default;
  return slot;
}

}  // namespace tvx::app::testing
