// The test desktop itself, as the desktop tests running in parallel use it: its X server
// keeps its state when its last client leaves (a reset would drop the window manager
// while it connects), and several desktops started at once all come up with the window
// manager's key bindings in place for the first key a test types.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/desktop/x_desktop.h"

namespace tvx::desktop {
namespace {

// The pointer shows a reset: a reset server puts it back in the middle of the screen.
TEST(XServer, KeepsItsStateWhenItsLastClientLeaves) {
  if (std::string reason = missing_desktop_programs(); !reason.empty()) GTEST_SKIP() << reason;
  XDesktop desktop;
  ASSERT_TRUE(desktop.start_server()) << desktop.describe();
  ASSERT_TRUE(desktop.xdotool({"mousemove", "10", "20"})) << desktop.describe();
  const auto location = desktop.xdotool({"getmouselocation"});
  ASSERT_TRUE(location && !location->empty()) << desktop.describe();
  EXPECT_TRUE(location->front().starts_with("x:10 y:20 ")) << location->front();
}

// Types openbox's W-F2 (to the second desktop) as a test's first key; what went wrong, or
// nullopt when the window manager went there.
std::optional<std::string> first_key_reaches_the_window_manager(XDesktop& desktop) {
  if (!desktop.press_keys({"super+F2"})) return "xdotool failed";
  std::string shown;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  do {
    if (auto lines = desktop.xdotool({"get_desktop"}); lines && !lines->empty()) shown = lines->front();
    if (shown == "1") return std::nullopt;
    std::this_thread::sleep_for(50ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return "W-F2 as the first key left the window manager on desktop " + shown + "\n" + desktop.describe();
}

// Each desktop starts and ends in a thread of its own: its processes belong to that thread.
TEST(XDesktopStart, SeveralAtOnceAllComeUpAndTakeTheirFirstKey) {
  if (std::string reason = missing_desktop_programs(); !reason.empty()) GTEST_SKIP() << reason;
  constexpr int kDesktops = 8;
  constexpr int kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::string> failures(kDesktops);
    {
      std::vector<std::jthread> starts;
      for (int i = 0; i < kDesktops; ++i) {
        starts.emplace_back([&failures, i] {
          XDesktop desktop;
          if (!desktop.start()) {
            failures[i] = desktop.describe();
          } else if (auto failure = first_key_reaches_the_window_manager(desktop)) {
            failures[i] = *failure;
          }
        });
      }
    }
    for (const std::string& failure : failures) EXPECT_TRUE(failure.empty()) << failure;
  }
}

}  // namespace
}  // namespace tvx::desktop
