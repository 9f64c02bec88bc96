#pragma once
// The main window run offscreen with the real stack, for calls with real peers: sipp behind
// the deciphering relay for signalling, a MediaPeer for the far end's audio, keys sent
// through the window's own keyboard path, and the history rows read from the real file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_window/main_window.h"
#include "app/shell/resource_ids.h"
#include "app/store/app_state.h"
#include "stack/ua/ua.h"
#include "tests/app/window_fixture.h"
#include "tests/calls/media_peer.h"
#include "tests/peers/peer_env.h"
#include "tests/peers/sipp.h"
#include "tools/sip_relay/relay.h"

namespace tvx::app::testing {

using namespace std::chrono_literals;

// Runs the window's event loop until the condition holds; false after the deadline.
inline bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds deadline = 15s) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    wait_ms(10);
  }
  return true;
}

// One key press as the desktop delivers it: to the window's focused control (or the window),
// through the application's pre-translation.
inline void press(Tarnvox_Main& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* target = window.focusWidget() != nullptr ? window.focusWidget() : &window;
  QTest::keyClick(target, key, modifiers);
}

inline void type_digits(Tarnvox_Main& window, const std::string& digits) {
  for (char digit : digits) press(window, static_cast<Qt::Key>(Qt::Key_0 + (digit - '0')));
}

struct HistoryRowText {
  std::string id, number, type, length, answered;
};

class CallWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (std::string reason = peers::missing("sipp", peers::sipp_path()); !reason.empty()) GTEST_SKIP() << reason;
  }

  static std::string scenario(const char* name) { return std::string(TVX_CALL_SCENARIO_DIR) + "/" + name; }

  // sipp calling our window from `caller` through a relay of its own.
  struct Caller {
    std::unique_ptr<tools::Relay> relay;
    std::unique_ptr<peers::Sipp> sipp;
  };
  Caller start_caller(const std::string& scenario_file, const std::string& caller, uint16_t peer_rtp = 0) {
    Caller result;
    tools::RelayConfig config;
    config.our_side = *tools::parse_ipv4_endpoint("127.0.0.1:" + std::to_string(sip_ports_.base()));
    result.relay = std::make_unique<tools::Relay>(config);
    const std::string relay_port = std::to_string(result.relay->port());
    peers::SippRun run{scenario_file, 0, {{"relay_port", relay_port}, {"caller", caller}, {"peer_rtp", std::to_string(peer_rtp)}},
                       "127.0.0.1:" + relay_port, "alice"};
    result.sipp = std::make_unique<peers::Sipp>();
    EXPECT_TRUE(result.sipp->start(run, scratch_.path())) << result.sipp->describe();
    result.relay->set_peer(*tools::parse_ipv4_endpoint("127.0.0.1:" + std::to_string(run.port)));
    result.relay->start_thread();
    return result;
  }

  // sipp as registrar and called party behind one relay, stored as the default extension
  // (user "alice", server the relay) before the window starts.
  void start_callee(const std::string& scenario_file, uint16_t peer_rtp = 0) {
    callee_relay_ = std::make_unique<tools::Relay>(tools::RelayConfig{});
    const std::string relay_port = std::to_string(callee_relay_->port());
    peers::SippRun run{scenario_file, 0, {{"relay_port", relay_port}, {"peer_rtp", std::to_string(peer_rtp)}}, {}, {}};
    callee_ = std::make_unique<peers::Sipp>();
    callee_->set_extra_args({"-m", "100"});  // every REGISTER is a call of its own
    ASSERT_TRUE(callee_->start(run, scratch_.path())) << callee_->describe();
    callee_relay_->set_peer(*tools::parse_ipv4_endpoint("127.0.0.1:" + std::to_string(run.port)));
    callee_relay_->start_thread();
    run_sql(db_.get(),
            "insert into account(reg_srv,reg_user,reg_pwd,reg_timeout,is_enable,is_default) values('127.0.0.1:" +
                relay_port + "','alice','secret','60','1','1')");
  }

  // Waits for the default extension to come online.
  static bool wait_online() {
    return wait_until([] {
      const AppState& state = app_state();
      return state.default_slot >= 0 && state.account_slots[static_cast<size_t>(state.default_slot)].online;
    });
  }

  // True when the program's log has a line from sender that holds text.
  bool logged(const std::string& sender, const std::string& text) const {
    std::istringstream log(read_file((program_dir_ + "tvx_log.dat").c_str()));
    for (std::string line; std::getline(log, line);) {
      if (line.find(sender) != std::string::npos && line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::vector<HistoryRowText> history() {
    std::vector<HistoryRowText> rows;
    const std::vector<std::string> cells =
        query("select id || '|' || number || '|' || type || '|' || length || '|' || answered from history order by id");
    for (const std::string& cell : cells) {
      HistoryRowText row;
      std::string* fields[] = {&row.id, &row.number, &row.type, &row.length, &row.answered};
      size_t start = 0;
      for (std::string* field : fields) {
        const size_t bar = cell.find('|', start);
        *field = cell.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        start = bar == std::string::npos ? cell.size() : bar + 1;
      }
      rows.push_back(row);
    }
    return rows;
  }

  // The history holds one answered call, with `number` and of `type`, that lasted from
  // `shortest` to `longest` seconds.
  void expect_one_answered_call(const char* number, const char* type, int shortest, int longest) {
    const std::vector<HistoryRowText> rows = history();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].number, number);
    EXPECT_EQ(rows[0].type, type);
    EXPECT_EQ(rows[0].answered, "1");
    EXPECT_GE(std::stoi(rows[0].length), shortest);
    EXPECT_LE(std::stoi(rows[0].length), longest);
  }

  peers::ScratchDir scratch_;
  std::unique_ptr<tools::Relay> callee_relay_;
  std::unique_ptr<peers::Sipp> callee_;
};

}  // namespace tvx::app::testing
