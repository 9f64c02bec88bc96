// The main window's keyboard on a real X server: keys typed with xdotool reach the window
// as a person's key presses do. X delivers Shift+3 as '#' on the key of '3' (and Shift+8
// as '*'), which only the key's position tells apart from a typed '#'; the keypad and
// letters do nothing. What the keys composed is read where it goes: the number the
// far end is called at, and the history row.
#include <gtest/gtest.h>

#include "tests/desktop/desktop_test.h"

namespace tvx::desktop {
namespace {

using Keyboard = DesktopTest;

// A request URI's user part with its escapes undone ("%23" is '#').
std::string unescaped(const std::string& text) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      result += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      result += text[i];
    }
  }
  return result;
}

TEST_F(Keyboard, ComposesDialsAndHangsUpWithTheKeysOfARealKeyboard) {
  peers::UdpSocket far_audio;  // where the callee's audio would come from; takes ours
  auto callee = start_registrar(far_audio.port());
  ASSERT_TRUE(callee);
  // Dial needs the default extension online: the registrar's answer has reached the program.
  const auto main_window = start_registered_program(*callee);
  ASSERT_TRUE(main_window);

  // '1' '2'; the keypad's 5 and a letter do nothing; '3' and Backspace take it back; the
  // shifted 3 and 8 give '#' and '*', a shifted 5 stays '5'; Enter dials.
  ASSERT_TRUE(desktop_.type_keys(main_window->id, {"1", "2", "KP_5", "a", "3", "BackSpace", "shift+3", "shift+8",
                                                   "shift+5", "Return"}));
  const auto dialled = callee->wait_for_log("dialled (.*)", 60s);
  ASSERT_TRUE(dialled) << callee->sipp.describe() << report();
  EXPECT_EQ(unescaped(*dialled), "12#*5");

  ASSERT_TRUE(callee->wait_for_log("answered", 60s)) << callee->sipp.describe() << report();
  ASSERT_TRUE(desktop_.type_keys(main_window->id, {"Escape"}));
  EXPECT_TRUE(callee->wait_for_log("ended by the caller", 60s)) << callee->sipp.describe() << report();

  // The close box asks; Yes ends the program.
  ASSERT_NO_FATAL_FAILURE(close_answering_yes(*main_window));

  EXPECT_EQ(dir_.rows("select number,type,answered from history"),
            (std::vector<std::vector<std::string>>{{"12#*5", "1", "1"}}));
}

}  // namespace
}  // namespace tvx::desktop
