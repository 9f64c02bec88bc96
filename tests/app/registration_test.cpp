// The softphone registers its enabled stored extension at start-up with a real registrar
// (sipp behind the deciphering relay); the stack's report comes from its worker thread, is
// handled on the UI thread, and the status line shows the default extension's state.
#include <gtest/gtest.h>

#include <QThread>
#include <chrono>
#include <string>

#include "app/shell/resource_ids.h"
#include "tests/app/window_fixture.h"
#include "tests/peers/peer_env.h"
#include "tests/peers/sipp.h"
#include "tests/peers/relay_to.h"
#include "tools/sip_relay/relay.h"

namespace tvx::app {
namespace {

struct RegistrarCase {
  const char* name;
  const char* scenario;
  bool online;
  const char* status;
  const char* status_line;
};

class Registration : public testing::WindowTest, public ::testing::WithParamInterface<RegistrarCase> {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (std::string reason = peers::missing("sipp", peers::sipp_path()); !reason.empty()) GTEST_SKIP() << reason;
  }
  peers::ScratchDir scratch_;
};

TEST_P(Registration, ShowsTheDefaultExtensionsState) {
  const RegistrarCase& param = GetParam();
  peers::SippRun run{param.scenario, peers::free_udp_port(), {{"expires", "60"}}, {}, {}};
  peers::Sipp sipp;
  ASSERT_TRUE(sipp.start(run, scratch_.path()));
  const auto relay = peers::start_relay_to(run.port, false);

  testing::run_sql(db_.get(),
                   "insert into account(reg_srv,reg_user,reg_pwd,reg_timeout,is_enable,is_default) values('127.0.0.1:" +
                       std::to_string(relay->port()) + "','alice','secret','60','1','1')");
  run_window([&](Tarnvox_Main& window) {
    const AccountSlot& slot = app_state().account_slots[0];
    EXPECT_EQ(app_state().default_slot, 0);
    EXPECT_NE(slot.acc_id, kNoHandle);
    // The registrar's answer may already have been handled: start-up wrote
    // "Registering..", and the report, posted from the stack's worker thread, waited for
    // start-up to finish.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (slot.status == "Registering.." && std::chrono::steady_clock::now() < deadline) testing::wait_ms(20);
    EXPECT_EQ(slot.status, param.status) << sipp.describe();
    EXPECT_EQ(slot.online, param.online);
    window.timer_message(TIMER_STATUS);
    EXPECT_EQ(window.item_text(IDC_STATUS), param.status_line);
    EXPECT_EQ(window.is_item_enabled(IDC_REG), !param.online);
  });
  EXPECT_FALSE(ua::is_created());
}

INSTANTIATE_TEST_SUITE_P(
    Registrars, Registration,
    ::testing::Values(RegistrarCase{"Accepted", "registrar_challenge.xml", true, "Online", "alice"},
                      RegistrarCase{"Forbidden", "registrar_403.xml", false, "Password Err", "alice, Password Err"},
                      RegistrarCase{"NotFound", "registrar_404.xml", false, "Not Found", "alice, Not Found"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tvx::app
