// Registration reports and their retries on the real stack, with registrars on loopback:
// one played by the test (any answer, recorded per registration) and sipp behind the
// deciphering relay. A failed registration waits 3 s on a UI timer while the stack goes on
// answering; 403 and 404 stay; 408 registers again at once; a lasting failure retries about
// every 3 s without nesting; reports for other accounts change nothing.
#include <gtest/gtest.h>

#include <QThread>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/configure/account_page.h"
#include "app/configure/reg_retry.h"
#include "app/shell/resource_ids.h"
#include "app/shell/stack_callbacks.h"
#include "app/shell/stack_reports.h"
#include "stack/base/log.h"
#include "stack/base/status.h"
#include "tests/configure_extension/page_fixture.h"
#include "tests/configure_extension/scripted_registrar.h"
#include "tests/peers/sipp.h"
#include "tests/peers/relay_to.h"
#include "tools/sip_relay/relay.h"

namespace tvx::app {
namespace {

using testing::Clock;
using namespace std::chrono_literals;

const AccountSlot& slot_at(int index) { return app_state().account_slots[static_cast<std::size_t>(index)]; }

// Lets the window's loop run until the condition holds or the deadline passes.
template <class Condition>
bool wait_until(Condition condition, std::chrono::seconds limit = 15s) {
  const auto deadline = Clock::now() + limit;
  while (!condition() && Clock::now() < deadline) testing::wait_ms(20);
  return condition();
}

// Long enough for a retry that should not come: the pause and a good margin.
void wait_out_a_retry() { testing::wait_ms(kRegRetryPauseMs + 1500); }

std::string retry_text(int status) {
  char text[40];
  std::snprintf(text, sizeof text, "Err:%d, Retry..", status);
  return text;
}

// A report of the account that holds the id now, as the stack's snapshot names it.
RegReport report_of(int acc_id, int status, bool has_info = true) {
  RegReport report;
  report.acc_id = acc_id;
  report.has_info = has_info;
  ua::acc_get_info(acc_id, &report.info);
  report.info.status = status;
  return report;
}

class RegistrationRetryTest : public testing::ExtensionPageTest {
 protected:
  // An enabled stored extension "alice" in the next slot; the first is the default one.
  void store_extension(const std::string& server) {
    testing::run_sql(db_.get(),
                     "insert into account(reg_srv,reg_user,reg_pwd,reg_timeout,is_enable,is_default) values('" + server +
                         "','alice','secret','60','1','" + (stored_++ == 0 ? "1" : "0") + "')");
  }
  // Lets the next refresh of the tray balloon through (as when the last balloon timed out).
  static void balloon_gone(Tarnvox_Main& window) { window.OnTrayNotify(ui::TrayEvent::BalloonTimeout); }
  static bool balloon_says(const Tarnvox_Main& window, const std::string& text) {
    return window.notify_icon_data().info.find(text) != std::string::npos;
  }

  int stored_ = 0;
};

// ---------------------------------------------------------------------------------------
// Answers of a registrar

enum class Retry { None, AfterPause };

struct AnswerCase {
  const char* name;
  const char* answer;
  const char* status;
  Retry retry;
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

class RegistrarAnswer : public RegistrationRetryTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(RegistrarAnswer, SetsTheStatusAndRetriesAsTheAnswerSays) {
  const AnswerCase& c = GetParam();
  testing::ScriptedRegistrar registrar({c.answer}, false);
  store_extension(registrar.server());
  run_window([&](Tarnvox_Main& window) {
    const AccountSlot& slot = slot_at(0);
    const int first_account = slot.acc_id;
    ASSERT_NE(first_account, kNoHandle);
    balloon_gone(window);
    registrar.open();
    ASSERT_TRUE(wait_until([&] { return slot.status != "Registering.."; }));
    EXPECT_EQ(slot.status, c.status);
    EXPECT_FALSE(slot.online);
    EXPECT_TRUE(balloon_says(window, "alice@" + registrar.server() + " " + c.status)) << window.notify_icon_data().info;
    window.timer_message(TIMER_STATUS);
    EXPECT_EQ(window.item_text(IDC_STATUS), std::string("alice, ") + c.status);

    if (c.retry == Retry::None) {
      EXPECT_EQ(slot.acc_id, first_account);
      EXPECT_TRUE(ua::acc_is_valid(first_account));
      EXPECT_FALSE(registration_retry_pending(0));
      wait_out_a_retry();
      EXPECT_EQ(registrar.registration_count(), 1u);
      EXPECT_EQ(slot.status, c.status);
      return;
    }
    // The account is gone until the retry adds it again, 3 s after the report.
    EXPECT_EQ(slot.acc_id, kNoHandle);
    EXPECT_FALSE(ua::acc_is_valid(first_account));
    EXPECT_TRUE(registration_retry_pending(0));
    ASSERT_TRUE(wait_until([&] { return registrar.registration_count() >= 2; }));
    const std::vector<Clock::time_point> times = registrar.registrations();
    EXPECT_GE(times[1] - times[0], std::chrono::milliseconds(kRegRetryPauseMs));
    // The same answer again: the next retry waits.
    EXPECT_TRUE(wait_until([&] { return registration_retry_pending(0) && slot.acc_id == kNoHandle; }));
    EXPECT_EQ(slot.status, c.status);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RegistrarAnswer,
    ::testing::Values(AnswerCase{"Forbidden", "403 Forbidden", "Password Err", Retry::None},
                      AnswerCase{"NotFound", "404 Not Found", "Not Found", Retry::None},
                      AnswerCase{"Unavailable", "503 Service Unavailable", "Err:503, Retry..", Retry::AfterPause},
                      AnswerCase{"ServerError", "500 Server Internal Error", "Err:500, Retry..", Retry::AfterPause}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// While a retry waits, the stack is not held: an OPTIONS is answered before the next
// REGISTER leaves.
TEST_F(RegistrationRetryTest, StackAnswersOptionsWhileARetryWaits) {
  testing::ScriptedRegistrar registrar({"503 Service Unavailable"});
  store_extension(registrar.server());
  run_window([&](Tarnvox_Main&) {
    ASSERT_TRUE(wait_until([&] { return slot_at(0).status == "Err:503, Retry.."; }));
    ASSERT_TRUE(registration_retry_pending(0));

    std::string answer;
    Clock::time_point answered_at;
    std::thread asker([&] {
      peers::UdpSocket socket;
      socket.send_to(peers::make_options(sip_ports_.base(), socket.port(), "options-during-retry"), sip_ports_.base());
      const auto deadline = Clock::now() + 10s;
      while (answer.empty() && Clock::now() < deadline) {
        const auto datagram = socket.receive(100ms);
        if (!datagram) continue;
        const auto text = peers::has_marker(datagram->bytes) ? peers::decipher(datagram->bytes)
                                                             : std::optional<std::string>(datagram->bytes);
        if (text && peers::start_line(*text).rfind("SIP/2.0", 0) == 0) {
          answered_at = Clock::now();
          answer = *text;
        }
      }
    });
    const bool retried = wait_until([&] { return registrar.registration_count() >= 2; });
    asker.join();
    ASSERT_TRUE(retried);
    EXPECT_EQ(peers::start_line(answer), "SIP/2.0 200 OK");
    EXPECT_EQ(peers::header_value(answer, "Call-ID"), "options-during-retry");
    EXPECT_LT(answered_at, registrar.registrations()[1]);
  });
}

// 408 registers again at once, without the pause; a later 200 brings "Online" back and
// leaves the balloon alone.
TEST_F(RegistrationRetryTest, TimeoutRegistersAgainAtOnce) {
  testing::ScriptedRegistrar registrar({"200 OK"});
  store_extension(registrar.server());
  run_window([&](Tarnvox_Main& window) {
    const AccountSlot& slot = slot_at(0);
    ASSERT_TRUE(wait_until([&] { return slot.status == "Online"; }));
    ASSERT_TRUE(slot.online);
    balloon_gone(window);
    const int old_account = slot.acc_id;

    handle_reg_state(report_of(old_account, 408));
    EXPECT_EQ(slot.status, "Timeout, Retry..");
    EXPECT_FALSE(slot.online);
    EXPECT_NE(slot.acc_id, kNoHandle);
    EXPECT_TRUE(ua::acc_is_valid(slot.acc_id));
    EXPECT_FALSE(registration_retry_pending(0));
    EXPECT_TRUE(balloon_says(window, "Timeout, Retry..")) << window.notify_icon_data().info;

    balloon_gone(window);
    ASSERT_TRUE(wait_until([&] { return slot.status == "Online"; }));
    EXPECT_TRUE(slot.online);
    EXPECT_EQ(registrar.registration_count(), 2u);
    EXPECT_FALSE(window.balloon_shown());
    EXPECT_TRUE(balloon_says(window, "Timeout, Retry..")) << window.notify_icon_data().info;
  });
}

// A server name that does not resolve fails every REGISTER inside the add itself. The
// retries still come one about every 3 s from the UI timer, each at the same stack depth
// (none inside another), with one timer pending between them, and the long status text
// stays whole and in its own slot.
TEST_F(RegistrationRetryTest, UnresolvableServerRetriesEveryThreeSecondsWithoutNesting) {
  testing::ScriptedRegistrar registrar({"200 OK"});
  store_extension(registrar.server());
  store_extension("nohost.invalid:5060");

  struct Attempt {
    Clock::time_point at;
    std::uintptr_t frame;
  };
  std::mutex mutex;
  std::vector<Attempt> attempts;
  base::log::set_sink([&](int, std::string_view, std::string_view text) {
    if (text.find("Unable to resolve registrar") == std::string_view::npos) return;
    const std::lock_guard lock(mutex);
    attempts.push_back({Clock::now(), reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0))});
  });
  const auto attempt_count = [&] {
    const std::lock_guard lock(mutex);
    return attempts.size();
  };

  run_window([&](Tarnvox_Main& window) {
    const AccountSlot& failing = slot_at(1);
    // Start-up's add reported the failure before it returned the id: that report matched
    // no slot, so the slot still says "Registering..". Report again, as the stack would.
    ASSERT_TRUE(wait_until([&] { return slot_at(0).status == "Online"; }));
    EXPECT_EQ(failing.status, "Registering..");
    ASSERT_NE(failing.acc_id, kNoHandle);
    balloon_gone(window);
    const std::size_t before = attempt_count();
    on_reg_state(failing.acc_id);

    const std::string text = retry_text(base::kErrResolve);
    ASSERT_GT(text.size(), 16u);
    EXPECT_EQ(failing.status, text);
    EXPECT_EQ(failing.acc_id, kNoHandle);
    EXPECT_TRUE(registration_retry_pending(1));
    EXPECT_TRUE(balloon_says(window, "alice@nohost.invalid:5060 " + text)) << window.notify_icon_data().info;

    // Three more attempts, each made from the timer and each leaving one retry pending.
    bool always_pending = true;
    const bool attempted = wait_until(
        [&] {
          always_pending = always_pending && registration_retry_pending(1) && failing.acc_id == kNoHandle;
          return attempt_count() >= before + 3;
        },
        20s);
    ASSERT_TRUE(attempted) << attempt_count() - before << " attempts";
    EXPECT_TRUE(always_pending);
    EXPECT_EQ(failing.status, text);
    EXPECT_EQ(slot_at(0).status, "Online");
    EXPECT_TRUE(slot_at(0).online);

    const std::lock_guard lock(mutex);
    for (std::size_t i = before + 1; i < attempts.size(); ++i) {
      const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(attempts[i].at - attempts[i - 1].at);
      EXPECT_GE(gap.count(), kRegRetryPauseMs - 20) << "attempt " << i - before;
      EXPECT_EQ(attempts[i].frame, attempts[before].frame) << "attempt " << i - before;
    }
  });
  base::log::set_sink({});
}

// A report for an account no slot holds, or without the account's information, changes
// nothing: no slot, no retry, no balloon.
TEST_F(RegistrationRetryTest, ReportForAnUnknownAccountChangesNothing) {
  testing::ScriptedRegistrar registrar({"200 OK"});
  store_extension(registrar.server());
  run_window([&](Tarnvox_Main& window) {
    ASSERT_TRUE(wait_until([&] { return slot_at(0).status == "Online"; }));
    testing::fill_slot(1, "bob", "10.0.0.9:8060", false, false);
    balloon_gone(window);
    const std::string balloon = window.notify_icon_data().info;
    const AccountSlots before = app_state().account_slots;
    const int default_slot = app_state().default_slot;

    const int unknown = slot_at(0).acc_id + 5;
    handle_reg_state(report_of(unknown, 503));
    handle_reg_state(report_of(unknown, 408));
    handle_reg_state(report_of(slot_at(0).acc_id, 503, false));
    on_reg_state(unknown);  // no such stack account: the stack has no information

    for (int index = 0; index < kAccountSlotCount; ++index) {
      const AccountSlot& now = slot_at(index);
      const AccountSlot& then = before[static_cast<std::size_t>(index)];
      SCOPED_TRACE("slot " + std::to_string(index));
      EXPECT_EQ(now.acc_id, then.acc_id);
      EXPECT_EQ(now.status, then.status.view());
      EXPECT_EQ(now.online, then.online);
      EXPECT_EQ(now.reg_srv, then.reg_srv.view());
      EXPECT_FALSE(registration_retry_pending(index));
    }
    EXPECT_EQ(app_state().default_slot, default_slot);
    EXPECT_FALSE(window.balloon_shown());
    EXPECT_EQ(window.notify_icon_data().info, balloon);
    EXPECT_EQ(registrar.registration_count(), 1u);
  });
}

// ---------------------------------------------------------------------------------------
// The Extension page and the retries

// Account ids are reused: Apply deletes the slot's account and adds a new one, which takes
// the same id. A report made for the old account and handled after that (a timeout, which
// would delete the account and register again) leaves the new account alone.
TEST_F(RegistrationRetryTest, AReportForAnAccountApplyReplacedLeavesItsSuccessorAlone) {
  testing::ScriptedRegistrar registrar({"200 OK"});
  with_page(
      [&](tv_config_acnt& page) {
        const AccountSlot& slot = slot_at(0);
        ASSERT_TRUE(wait_until([&] { return slot.status == "Online"; }));
        const RegReport for_the_old_account = report_of(slot.acc_id, 408);
        ASSERT_NE(for_the_old_account.info.serial, 0u);

        testing::choose_item(page, 0);
        testing::click(page, IDC_ACCOUNT_APPLY);
        ASSERT_EQ(slot.acc_id, for_the_old_account.acc_id) << "the new account took the old one's id";
        ASSERT_TRUE(wait_until([&] { return slot.status == "Online"; }));
        const std::size_t registrations = registrar.registration_count();

        handle_reg_state(for_the_old_account);
        EXPECT_EQ(slot.status, "Online");
        EXPECT_TRUE(slot.online);
        EXPECT_EQ(slot.acc_id, for_the_old_account.acc_id);
        EXPECT_TRUE(ua::acc_is_valid(slot.acc_id));
        EXPECT_FALSE(registration_retry_pending(0));
        testing::wait_ms(500);
        EXPECT_EQ(registrar.registration_count(), registrations) << "the new account was not registered again";
      },
      [&] { testing::fill_slot(0, "alice", registrar.server(), true, true); });
}

enum class PageAction { ApplyDisabled, ApplyAgain, Delete };

struct PageActionCase {
  const char* name;
  PageAction action;
};

void PrintTo(const PageActionCase& c, std::ostream* out) { *out << c.name; }

class PageDuringRetry : public RegistrationRetryTest, public ::testing::WithParamInterface<PageActionCase> {};

// Applying, disabling or deleting a slot whose retry waits drops that retry.
TEST_P(PageDuringRetry, DropsThePendingRetry) {
  const PageActionCase& c = GetParam();
  testing::ScriptedRegistrar registrar({"503 Service Unavailable", "200 OK"});
  with_page(
      [&](tv_config_acnt& page) {
        const AccountSlot& slot = slot_at(0);
        ASSERT_TRUE(wait_until([&] { return slot.status == "Err:503, Retry.."; }));
        ASSERT_TRUE(registration_retry_pending(0));
        page.timer_message(TIMER_ACCOUNT_STATUS);
        EXPECT_EQ(page.item_text(IDC_ACCOUNT_STATUS), "Err:503, Retry..");
        testing::choose_item(page, 0);

        switch (c.action) {
          case PageAction::ApplyDisabled:
            page.check_item(IDC_ACCOUNT_ENABLE, false);
            testing::click(page, IDC_ACCOUNT_APPLY);
            EXPECT_EQ(slot.status, "Disabled");
            break;
          case PageAction::ApplyAgain:
            testing::click(page, IDC_ACCOUNT_APPLY);
            EXPECT_EQ(slot.status, "Registering..");
            EXPECT_NE(slot.acc_id, kNoHandle);
            break;
          case PageAction::Delete:
            testing::click(page, IDC_ACCOUNT_DEL);
            EXPECT_TRUE(slot.reg_srv.empty());
            break;
        }
        EXPECT_FALSE(registration_retry_pending(0));
        if (c.action == PageAction::ApplyAgain) {
          // Registered once more by the page, not by the dropped retry.
          EXPECT_TRUE(wait_until([&] { return slot.status == "Online"; }));
          wait_out_a_retry();
          EXPECT_EQ(registrar.registration_count(), 2u);
          return;
        }
        wait_out_a_retry();
        EXPECT_EQ(registrar.registration_count(), 1u);
        EXPECT_EQ(slot.acc_id, kNoHandle);
      },
      [&] { testing::fill_slot(0, "alice", registrar.server(), true, true); });
}

INSTANTIATE_TEST_SUITE_P(Actions, PageDuringRetry,
                         ::testing::Values(PageActionCase{"ApplyDisabled", PageAction::ApplyDisabled},
                                           PageActionCase{"ApplyAgain", PageAction::ApplyAgain},
                                           PageActionCase{"Delete", PageAction::Delete}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// An extension added on the page registers with a real registrar (sipp: digest challenge,
// then 200) and becomes the outgoing one; the page and the status line follow.
TEST_F(RegistrationRetryTest, ExtensionAddedOnThePageGoesOnline) {
  if (std::string reason = peers::missing("sipp", peers::sipp_path()); !reason.empty()) GTEST_SKIP() << reason;
  peers::ScratchDir scratch;
  peers::SippRun run{"registrar_challenge.xml", peers::free_udp_port(), {{"expires", "60"}}, {}, {}};
  peers::Sipp sipp;
  ASSERT_TRUE(sipp.start(run, scratch.path()));
  const auto relay = peers::start_relay_to(run.port, false);

  with_page([&](tv_config_acnt& page) {
    testing::type_fields(page, {"127.0.0.1:" + std::to_string(relay->port()), "alice", "secret", "60", true});
    testing::click(page, IDC_ACCOUNT_APPLY);
    EXPECT_EQ(app_state().default_slot, 0);
    EXPECT_TRUE(wait_until([&] { return page.item_text(IDC_ACCOUNT_STATUS) == "Online"; }))
        << page.item_text(IDC_ACCOUNT_STATUS) << "\n" << sipp.describe();
    EXPECT_TRUE(slot_at(0).online);
    ui::main_window()->timer_message(TIMER_STATUS);
    EXPECT_EQ(ui::main_window()->item_text(IDC_STATUS), "alice");
  });
  EXPECT_EQ(sipp.wait_exit(10000ms), 0) << sipp.describe();
}

}  // namespace
}  // namespace tvx::app
