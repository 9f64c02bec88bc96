// The tray icon in a real system tray (trayer, an XEmbed tray host) on a real X server, with
// the mouse as a person uses it: the welcome balloon opens at the icon, also when the tray
// takes the icon in late; a left click hides the shown main window (also while the balloon
// shows) and a second one shows it again; a right click opens the menu, whose About opens
// its box and whose Quit ends the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <thread>

#include "tests/desktop/desktop_test.h"

namespace tvx::desktop {
namespace {

using TrayIcon = DesktopTest;

// Tray icons are small squares; every other window of the program is larger.
constexpr int kIconSizeMax = 32;
// How far from the icon's centre a balloon pointing at it may end.
constexpr int kBalloonReach = 48;
// A second click this long after the first is a click of its own, not a double click.
constexpr auto kApartFromADoubleClick = 1s;

bool is_icon(const Window& window) { return window.width <= kIconSizeMax && window.height <= kIconSizeMax; }

// Pixels from the window's frame to the point (0 inside it).
int distance_to(const Window& window, int x, int y) {
  const int dx = std::max({window.x - x, 0, x - (window.x + window.width)});
  const int dy = std::max({window.y - y, 0, y - (window.y + window.height)});
  return std::max(dx, dy);
}

// Waits until the process shows a tray icon.
std::optional<Window> wait_for_icon(XDesktop& desktop, pid_t pid, Millis timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    for (const Window& window : desktop.windows_of(pid)) {
      if (is_icon(window)) return window;
    }
    std::this_thread::sleep_for(100ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

std::string described(const std::vector<Window>& windows) {
  std::string text;
  for (const Window& w : windows) {
    text += w.id + " '" + w.title + "' " + std::to_string(w.width) + "x" + std::to_string(w.height) + " at " +
            std::to_string(w.x) + "," + std::to_string(w.y) + "\n";
  }
  return text;
}

TEST_F(TrayIcon, BalloonOpensAtTheIconClicksHideAndShowAndTheMenuActs) {
  if (trayer_path().empty()) GTEST_SKIP() << "trayer is not available";
  TrayHost tray;
  ASSERT_TRUE(tray.start(desktop_)) << tray.describe();

  // A tray host that takes the icon in late: until it has, no balloon is drawn (it would
  // have no icon to point at).
  tray.pause();
  ASSERT_TRUE(program_.start(desktop_, dir_));
  const auto main_window = program_.wait_for_main_window(60s);
  ASSERT_TRUE(main_window) << report();
  std::this_thread::sleep_for(500ms);
  const std::vector<Window> while_paused = desktop_.windows_of(program_.pid());
  EXPECT_EQ(while_paused.size(), 1u) << "only the main window shows\n" << described(while_paused);
  tray.resume();

  const auto icon = wait_for_icon(desktop_, program_.pid(), 30s);
  ASSERT_TRUE(icon) << report();
  const auto balloon = desktop_.wait_for_new_window(program_.pid(), {*main_window, *icon}, 30s);
  ASSERT_TRUE(balloon) << report();
  EXPECT_LE(distance_to(*balloon, icon->x + icon->width / 2, icon->y + icon->height / 2), kBalloonReach)
      << "the balloon points at the icon\n" << described({*icon, *balloon});

  // Left click, with the balloon still on screen: the window goes; again: it comes back.
  // After each click the pointer leaves the icon, so that no tool tip opens as a window.
  const int middle_x = icon->width / 2;
  const int middle_y = icon->height / 2;
  const auto rest_pointer = [this] { return desktop_.xdotool({"mousemove", "0", "0"}).has_value(); };
  ASSERT_TRUE(desktop_.click_unmanaged(icon->id, middle_x, middle_y, 1));
  EXPECT_TRUE(desktop_.wait_until_gone(program_.pid(), main_window->id, 30s)) << "a left click hides the window";
  std::this_thread::sleep_for(kApartFromADoubleClick);
  ASSERT_TRUE(desktop_.click_unmanaged(icon->id, middle_x, middle_y, 1));
  const auto shown_again = program_.wait_for_main_window(30s);
  ASSERT_TRUE(shown_again) << "a second left click shows the window\n" << report();
  ASSERT_TRUE(rest_pointer());

  // Right click: the menu; its About opens the about box, which Enter closes.
  const std::vector<Window> before_menu = desktop_.windows_of(program_.pid());
  ASSERT_TRUE(desktop_.click_unmanaged(icon->id, middle_x, middle_y, 3));
  const auto menu = desktop_.wait_for_new_window(program_.pid(), before_menu, 30s);
  ASSERT_TRUE(menu) << "a right click opens the menu\n" << report();
  ASSERT_TRUE(desktop_.press_keys({"a"}));
  ASSERT_TRUE(rest_pointer());
  ASSERT_TRUE(desktop_.wait_until_gone(program_.pid(), menu->id, 30s));
  const auto about = desktop_.wait_for_new_window(program_.pid(), before_menu, 30s);
  ASSERT_TRUE(about) << "About opens its box\n" << report();
  EXPECT_EQ(about->title, kAppTitle);
  ASSERT_TRUE(desktop_.type_keys(about->id, {"Return"}));
  ASSERT_TRUE(desktop_.wait_until_gone(program_.pid(), about->id, 30s));

  // Right click again: Quit ends the program at once.
  ASSERT_TRUE(desktop_.click_unmanaged(icon->id, middle_x, middle_y, 3));
  ASSERT_TRUE(desktop_.wait_for_new_window(program_.pid(), before_menu, 30s)) << report();
  ASSERT_TRUE(desktop_.press_keys({"q"}));
  EXPECT_EQ(program_.wait_exit(60s), 0) << report();
}

}  // namespace
}  // namespace tvx::desktop
