// Configure and the message boxes on a real X desktop, with the mouse. Configure is opened
// three times from the right-click menu and closed each time another way (its close box,
// Esc on the dialog, Enter on the dialog); in every opening a click on a page control acts.
// Every box shown on the way is found as a new window of the program, what the screen shows
// of it is checked (drawn, not a black rectangle), and it is answered with keys: boxes owned by a
// page, by the dialog, by the main window, and the getting-started box that has no window
// to belong to yet.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/desktop/desktop_test.h"

namespace tvx::desktop {
namespace {

// A point inside the Extension page, from the control's place in dialog units (the page
// lies at 20,50 in Configure's client area; a unit is 1.5 x 1.625 pixels at 96 dpi).
struct PagePoint {
  int x;
  int y;
};
PagePoint page_point(double units_x, double units_y) {
  return {20 + static_cast<int>(units_x * 1.5), 50 + static_cast<int>(units_y * 1.625)};
}
// The centres of the Extension page's controls.
const PagePoint kDelButton = page_point(116 + 25, 105 + 9);
const PagePoint kApplyButton = page_point(64 + 25, 105 + 9);
const PagePoint kHelpButton = page_point(275 + 9, 0 + 7);
const PagePoint kTimeoutField = page_point(72 + 18, 72 + 7);
// The Extension tab of Configure's tab strip: a click there puts the focus on the dialog.
constexpr PagePoint kExtensionTab{60, 23};

class ConfigureWithTheMouse : public DesktopTest {
 protected:
  // Opens Configure from the main window's right-click menu.
  std::optional<Window> open_configure(const Window& main_window) {
    if (!desktop_.right_click(main_window.id, 40, 100)) return std::nullopt;
    const auto menu = desktop_.wait_for_new_window(program_.pid(), {main_window}, 30s);
    if (!menu || !desktop_.press_keys({"c"})) return std::nullopt;
    const auto dialog = desktop_.wait_for_new_window(program_.pid(), {main_window, *menu}, 30s);
    if (!dialog || dialog->title != "Configure") return std::nullopt;
    return dialog;
  }

  // Waits for the box a step opens, checks its picture, answers it with a key and waits
  // until it is gone. `known` lists the windows on screen before the box.
  void check_box(const std::vector<Window>& known, const std::string& answer, const std::string& owner,
                 const std::optional<Window>& centred_on = std::nullopt) {
    SCOPED_TRACE("the box owned by " + owner);
    const auto box = desktop_.wait_for_new_window(program_.pid(), known, 30s);
    ASSERT_TRUE(box) << report();
    // The picture is taken once the box had time to draw itself; a black box stays black.
    std::optional<XDesktop::Picture> picture;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    do {
      std::this_thread::sleep_for(300ms);
      picture = desktop_.picture_of(*box);
    } while ((!picture || picture->colours < 20) && std::chrono::steady_clock::now() < deadline);
    ASSERT_TRUE(picture) << "no picture of the box";
    EXPECT_GE(picture->colours, 20) << "the box is not drawn (a black rectangle has one colour)";
    EXPECT_GT(picture->brightness, 0.5) << "a drawn box is light with dark text";
    if (centred_on) {
      const double box_x = box->x + box->width / 2.0;
      const double box_y = box->y + box->height / 2.0;
      EXPECT_LT(std::abs(box_x - (centred_on->x + centred_on->width / 2.0)), 40) << "centred across";
      EXPECT_LT(std::abs(box_y - (centred_on->y + centred_on->height / 2.0)), 40) << "centred down";
    }
    ASSERT_TRUE(desktop_.type_keys(box->id, {answer}));
    EXPECT_TRUE(desktop_.wait_until_gone(program_.pid(), box->id, 30s)) << report();
  }

  void click_page(const Window& dialog, PagePoint point) {
    ASSERT_TRUE(desktop_.click(dialog.id, point.x, point.y));
  }
};

TEST_F(ConfigureWithTheMouse, EveryOpeningTakesClicksAndEveryBoxIsDrawn) {
  // An extension whose registrar never answers: it stays registering, which is all the
  // page needs.
  ASSERT_TRUE(dir_.sql("insert into account(reg_srv,reg_user,reg_pwd,reg_timeout,is_enable,is_default) "
                       "values('127.0.0.1:9','alice','secret','3600','1','1')"))
      << dir_.last_error();
  ASSERT_TRUE(program_.start(desktop_, dir_));
  const auto main_window = program_.wait_for_main_window(60s);
  ASSERT_TRUE(main_window) << report();

  // The first opening, closed with its close box: Del asks "Delete, are you sure?", a box
  // owned by the page; No keeps the extension.
  {
    SCOPED_TRACE("first opening");
    const auto dialog = open_configure(*main_window);
    ASSERT_TRUE(dialog) << report();
    click_page(*dialog, kDelButton);
    ASSERT_NO_FATAL_FAILURE(check_box({*main_window, *dialog}, "n", "the Extension page", dialog));
    ASSERT_TRUE(desktop_.type_keys(dialog->id, {"alt+F4"}));
    ASSERT_TRUE(desktop_.wait_until_gone(program_.pid(), dialog->id, 30s)) << report();
  }
  // The second opening, closed with Esc on the dialog: the page's "?" opens its help, a box
  // owned by the dialog.
  {
    SCOPED_TRACE("second opening");
    const auto dialog = open_configure(*main_window);
    ASSERT_TRUE(dialog) << report();
    click_page(*dialog, kHelpButton);
    ASSERT_NO_FATAL_FAILURE(check_box({*main_window, *dialog}, "Return", "the Configure dialog", dialog));
    click_page(*dialog, kExtensionTab);
    ASSERT_TRUE(desktop_.type_keys(dialog->id, {"Escape"}));
    ASSERT_TRUE(desktop_.wait_until_gone(program_.pid(), dialog->id, 30s)) << report();
  }
  // The third opening, closed with Enter on the dialog: a click into Register Timeout, the
  // new value typed there, and Apply keep it; closing stores it.
  {
    SCOPED_TRACE("third opening");
    const auto dialog = open_configure(*main_window);
    ASSERT_TRUE(dialog) << report();
    click_page(*dialog, kTimeoutField);
    ASSERT_TRUE(desktop_.press_keys({"ctrl+a", "7", "7"}));
    click_page(*dialog, kApplyButton);
    click_page(*dialog, kExtensionTab);
    ASSERT_TRUE(desktop_.type_keys(dialog->id, {"Return"}));
    ASSERT_TRUE(desktop_.wait_until_gone(program_.pid(), dialog->id, 30s)) << report();
    EXPECT_EQ(dir_.rows("select reg_user,reg_timeout from account"),
              (std::vector<std::vector<std::string>>{{"alice", "77"}}));
  }

  // The close box's question, owned by the main window; Yes ends the program.
  ASSERT_TRUE(desktop_.type_keys(main_window->id, {"alt+F4"}));
  ASSERT_NO_FATAL_FAILURE(check_box({*main_window}, "y", "the main window", main_window));
  EXPECT_EQ(program_.wait_exit(60s), 0) << report();
}

// At the first start the getting-started text comes before any window of the program: its
// box belongs to none and opens in the middle of the screen (1280x800 here).
TEST_F(ConfigureWithTheMouse, TheGettingStartedBoxIsDrawnInTheMiddleOfTheScreen) {
  ASSERT_TRUE(dir_.sql("update system set first_run='1'")) << dir_.last_error();
  ASSERT_TRUE(program_.start(desktop_, dir_));
  const Window screen{"", "", 0, 0, 1280, 800};
  ASSERT_NO_FATAL_FAILURE(check_box({}, "Return", "no window", screen));
  // Configure follows; its close box leads to the main window.
  const auto dialog = desktop_.wait_for_new_window(program_.pid(), {}, 30s);
  ASSERT_TRUE(dialog) << report();
  ASSERT_TRUE(desktop_.type_keys(dialog->id, {"alt+F4"}));
  const auto main_window = program_.wait_for_main_window(60s);
  ASSERT_TRUE(main_window) << report();
  ASSERT_NO_FATAL_FAILURE(close_answering_yes(*main_window));
}

}  // namespace
}  // namespace tvx::desktop
