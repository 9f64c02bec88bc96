// Calling back from the history dialog places a real call: the main window registered with
// sipp (registrar and callee, behind the deciphering relay), the number chosen in the
// dialog dialled through the main window's Dial, and the dialog closed.
#include <gtest/gtest.h>

#include <QTest>
#include <chrono>
#include <functional>
#include <memory>

#include "app/shell/resource_ids.h"
#include "tests/app/window_fixture.h"
#include "tests/history/history_fixture.h"
#include "tests/peers/peer_env.h"
#include "tests/peers/sipp.h"
#include "tools/sip_relay/relay.h"

namespace tvx::app::testing {
namespace {

using namespace std::chrono_literals;

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds deadline = 20s) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    wait_ms(10);
  }
  return true;
}

class HistoryCall : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (std::string reason = peers::missing("sipp", peers::sipp_path()); !reason.empty()) GTEST_SKIP() << reason;
  }

  // sipp as registrar and callee behind the relay, stored as the default extension.
  void start_callee() {
    relay_ = std::make_unique<tools::Relay>(tools::RelayConfig{});
    const std::string relay_port = std::to_string(relay_->port());
    peers::SippRun run{std::string(TVX_HISTORY_SCENARIO_DIR) + "/callee.xml",
                       0,
                       {{"relay_port", relay_port}, {"peer_rtp", std::to_string(peer_rtp_.base())}},
                       {},
                       {}};
    sipp_.set_extra_args({"-m", "100"});  // every REGISTER is a call of its own
    ASSERT_TRUE(sipp_.start(run, scratch_.path())) << sipp_.describe();
    relay_->set_peer(*tools::parse_ipv4_endpoint("127.0.0.1:" + std::to_string(run.port)));
    relay_->start_thread();
    run_sql(db_.get(),
            "insert into account(reg_srv,reg_user,reg_pwd,reg_timeout,is_enable,is_default) values('127.0.0.1:" +
                relay_port + "','alice','secret','60','1','1')");
  }

  peers::ScratchDir scratch_;
  HeldPorts peer_rtp_{2};  // bound: the far end's audio goes nowhere
  std::unique_ptr<tools::Relay> relay_;
  peers::Sipp sipp_;
};

TEST_F(HistoryCall, DialAndDialExternalPlaceTheCallAndCloseTheDialog) {
  run_sql(db_.get(), insert_sql({1, "2001", 2, 0}));  // a missed call from 2001
  start_callee();
  struct Case {
    const char* name;
    int button;
    std::string dialled;
  };
  const std::vector<Case> cases = {{"Dial", IDC_HISTORY_DIAL, "2001"},
                                   {"Dial External Number", IDC_HISTORY_DIAL_EXTERNAL, "*92001"}};
  run_window([&](Tarnvox_Main& window) {
    ASSERT_TRUE(wait_until([] {
      const AppState& state = app_state();
      return state.default_slot >= 0 && state.account_slots[static_cast<size_t>(state.default_slot)].online;
    })) << sipp_.describe();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const int code = run_history([&](tv_history& dialog) {
        ui::ListView* list = dialog.list();
        for (int row = 0; row < list->item_count(); ++row) {
          if (list->item_text(row, 0) == "2001") {
            list->select_item(row, true);
            break;
          }
        }
        QTest::mouseClick(dialog.button(c.button), Qt::LeftButton);
        EXPECT_NE(app_state().current_call, kNoHandle);
      });
      EXPECT_EQ(code, ui::kIdCancel);
      EXPECT_TRUE(wait_until([&] { return window.item_text(IDC_PROGRESS).starts_with("Call Established: "); }))
          << sipp_.describe();
      EXPECT_EQ(query("select number || ',' || type || ',' || answered from history order by id desc limit 1"),
                std::vector<std::string>{c.dialled + ",1,1"});
      window.OnBnClickedHangup();
      EXPECT_TRUE(wait_until([] { return app_state().row_id_cells.empty(); })) << sipp_.describe();
    }
  });
  EXPECT_EQ(query("select count(*) from history"), std::vector<std::string>{"3"});
}

}  // namespace
}  // namespace tvx::app::testing
