// The main window in this process ends as its Quit does when the desktop session ends or a
// signal comes, also while a modal box is open over it: the box closes first, then the
// settings are saved and the stack goes down.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <functional>

#include "platform/ui/termination.h"
#include "tests/app/window_fixture.h"

namespace tvx::app {
namespace {

struct EndRequest {
  const char* name;
  std::function<void()> send;
};

class EndRequested : public testing::WindowTest, public ::testing::WithParamInterface<EndRequest> {};

TEST_P(EndRequested, EndsAsQuitDoesWithABoxOpenOnTop) {
  set_system("snd_tx_level", 35);
  const ui::TerminationRequests termination([](const char*) { ui::end_program_in_order(); }, {});
  ASSERT_TRUE(termination.installed());
  bool box_closed = false;
  run_window([&](Tarnvox_Main& window) {
    // Changed behind the window's back: only its own save brings its value back.
    set_system("snd_tx_level", 7);
    QTimer::singleShot(50, GetParam().send);
    QMessageBox box(QMessageBox::Information, "box", "open over the main window", QMessageBox::Ok, &window);
    box.exec();
    box_closed = true;
    EXPECT_FALSE(window.is_shut_down()) << "the box over the main window closes first";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!window.is_shut_down() && std::chrono::steady_clock::now() < deadline) testing::wait_ms(20);
    EXPECT_TRUE(window.is_shut_down());
    EXPECT_FALSE(window.in_modal_run() && ua::is_created()) << "the stack is down";
  });
  EXPECT_TRUE(box_closed);
  EXPECT_FALSE(ua::is_created());
  EXPECT_EQ(query("select snd_tx_level from system"), std::vector<std::string>{"35"});
}

INSTANTIATE_TEST_SUITE_P(
    Requests, EndRequested,
    ::testing::Values(EndRequest{"SessionEnd",
                                 [] {
                                   // What the session manager's end of the session sends.
                                   QEvent quit(QEvent::Quit);
                                   QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
                                 }},
                      EndRequest{"Sigterm", [] { ::raise(SIGTERM); }},
                      EndRequest{"Sighup", [] { ::raise(SIGHUP); }}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(EndRequested, AnOpenMenuClosesFirst) {
  const ui::TerminationRequests termination([](const char*) { ui::end_program_in_order(); }, {});
  run_window([&](Tarnvox_Main& window) {
    QTimer::singleShot(50, [] { ::raise(SIGTERM); });
    QMenu menu(&window);
    menu.addAction("Quit");
    EXPECT_EQ(menu.exec(window.mapToGlobal(QPoint(10, 10))), nullptr) << "closed, nothing chosen";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!window.is_shut_down() && std::chrono::steady_clock::now() < deadline) testing::wait_ms(20);
    EXPECT_TRUE(window.is_shut_down());
  });
  EXPECT_FALSE(ua::is_created());
}

TEST(TerminationRequests, RestoresTheSignalsItTook) {
  struct sigaction before = {};
  sigaction(SIGTERM, nullptr, &before);
  {
    const ui::TerminationRequests termination([](const char*) {}, {});
    struct sigaction during = {};
    sigaction(SIGTERM, nullptr, &during);
    EXPECT_NE(during.sa_handler, before.sa_handler);
  }
  struct sigaction after = {};
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace tvx::app
