// The main window's keys and number field without a call: real key events through the
// window's own keyboard path, the Dial rules with and without a usable default extension,
// and the key tone's memory over many key presses.
#include <gtest/gtest.h>

#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window/main_window.h"
#include "app/shell/resource_ids.h"
#include "app/store/app_state.h"
#include "stack/ua/ua.h"
#include "tests/app/window_fixture.h"

namespace tvx::app::testing {
namespace {

struct Key {
  Qt::Key key;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// Maps each character '0' to '9' onto Qt::Key_0 plus its value; callers pass digits only.
std::vector<Key> digits(const std::string& text) {
  std::vector<Key> keys;
  for (char digit : text) keys.push_back({static_cast<Qt::Key>(Qt::Key_0 + (digit - '0'))});
  return keys;
}

// Appends `second` to a copy of `first`, so a case can read as digits("12") + std::vector{kEnter}.
std::vector<Key> operator+(std::vector<Key> first, const std::vector<Key>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

enum class DefaultExtension { Online, Offline, None };

struct KeyCase {
  const char* name;
  DefaultExtension extension;
  std::vector<Key> keys;
  std::string field;      // the number field afterwards
  bool dial_enabled;      // the Dial button afterwards
  bool key_tone_playing;  // a key tone is left on the bridge
  std::string progress;   // the call progress line afterwards
};

void PrintTo(const KeyCase& key_case, std::ostream* out) { *out << key_case.name; }

const Key kBack{Qt::Key_Backspace};
const Key kEnter{Qt::Key_Return};
const Key kEsc{Qt::Key_Escape};

// Thirty digits fill the number field; the thirty-first empties it, as the cases show.
const std::string kThirty = "123456789012345678901234567890";

class Keyboard : public WindowTest, public ::testing::WithParamInterface<KeyCase> {
 protected:
  // Delivers the key to the focused control, or to the window when nothing has focus, as the
  // desktop would.
  static void press(Tarnvox_Main& window, const Key& key) {
    QWidget* target = window.focusWidget() != nullptr ? window.focusWidget() : &window;
    QTest::keyClick(target, key.key, key.modifiers);
  }

  // The default extension as the case needs it; none is stored, so no REGISTER leaves.
  static void set_default_extension(DefaultExtension extension) {
    AppState& state = app_state();
    if (extension == DefaultExtension::None) return;
    state.default_slot = 0;
    state.account_slots[0].reg_srv = "127.0.0.1:9";
    state.account_slots[0].online = extension == DefaultExtension::Online;
  }
};

// After each case's keys, the test compares the number field, the Dial button, whether a key tone
// remains and the progress line. It also checks that no call exists and that no history row was
// written.
TEST_P(Keyboard, KeysActOnTheNumberFieldAndDial) {
  const KeyCase& param = GetParam();
  run_window([&](Tarnvox_Main& window) {
    set_default_extension(param.extension);
    for (const Key& key : param.keys) press(window, key);
    EXPECT_EQ(window.item_text(IDC_DIALNUM), param.field);
    EXPECT_EQ(window.is_item_enabled(IDC_DIAL), param.dial_enabled);
    EXPECT_EQ(app_state().key_tone_slot != kNoHandle, param.key_tone_playing);
    EXPECT_EQ(window.item_text(IDC_PROGRESS), param.progress);
    EXPECT_EQ(app_state().current_call, kNoHandle);
  });
  EXPECT_TRUE(query("select id from history").empty());  // nothing was placed
}

// Thirty-one digits empty the field yet leave Dial enabled. Enter then places nothing and stops
// the tone. Shift with #, * and % gives "#*5". Keypad keys, letters, Tab and Space change nothing
// and play no tone. Offline or with no default, Enter leaves the field and tone as they were. Esc
// clears the field, disables Dial and stops the tone.
INSTANTIATE_TEST_SUITE_P(
    Cases, Keyboard,
    ::testing::Values(
        KeyCase{"digits", DefaultExtension::Online, digits("0123456789"), "0123456789", true, true, ""},
        KeyCase{"thirty_digits", DefaultExtension::Online, digits(kThirty), kThirty, true, true, ""},
        KeyCase{"thirty_digits_and_one_more_empty_the_field", DefaultExtension::Online, digits(kThirty + "1"), "",
                true, true, ""},
        KeyCase{"dial_then_places_nothing", DefaultExtension::Online, digits(kThirty + "1") + std::vector{kEnter}, "",
                true, false, ""},
        KeyCase{"backspace_drops_the_last_digit", DefaultExtension::Online, digits("123") + std::vector{kBack}, "12",
                true, true, ""},
        KeyCase{"backspace_to_empty", DefaultExtension::Online, digits("12") + std::vector{kBack, kBack, kBack}, "",
                false, true, ""},
        KeyCase{"shift_digits",
                DefaultExtension::Online,
                {{Qt::Key_NumberSign, Qt::ShiftModifier},
                 {Qt::Key_Asterisk, Qt::ShiftModifier},
                 {Qt::Key_Percent, Qt::ShiftModifier}},
                "#*5",
                true,
                true,
                ""},
        KeyCase{"keypad_letters_and_tab_do_nothing",
                DefaultExtension::Online,
                {{Qt::Key_5, Qt::KeypadModifier},
                 {Qt::Key_Asterisk, Qt::KeypadModifier},
                 {Qt::Key_Enter, Qt::KeypadModifier},
                 {Qt::Key_A},
                 {Qt::Key_Tab},
                 {Qt::Key_Space}},
                "",
                false,
                false,
                ""},
        KeyCase{"dial_with_an_empty_field", DefaultExtension::Online, digits("1") + std::vector{kBack, kEnter}, "",
                false, false, ""},
        KeyCase{"dial_offline_does_nothing", DefaultExtension::Offline, digits("12") + std::vector{kEnter}, "12", true,
                true, ""},
        KeyCase{"dial_without_a_default_does_nothing", DefaultExtension::None, digits("12") + std::vector{kEnter}, "12",
                true, true, ""},
        KeyCase{"esc_without_a_call_clears", DefaultExtension::Online, digits("12") + std::vector{kEsc}, "", false,
                false, ""}),
    [](const ::testing::TestParamInfo<KeyCase>& param_info) { return std::string(param_info.param.name); });

// Each key press replaces the key tone: the one before leaves the bridge and is freed, so
// neither the bridge nor the application's pool grows with key presses.
TEST_F(WindowTest, KeyTonesDoNotAccumulateOverAThousandKeyPresses) {
  run_window([&](Tarnvox_Main& window) {
    // The port count and pool usage before any key press are the baselines that every later check
    // returns to.
    const unsigned idle_ports = ua::conf_port_count();
    const size_t pool_used = app_state().app_pool->used();
    // A weak_ptr watches the last key tone's port without keeping it alive, so expiry proves it
    // was freed.
    std::weak_ptr<media::Port> previous;
    int still_alive = 0;
    for (int i = 0; i < 1000; ++i) {
      QWidget* target = window.focusWidget() != nullptr ? window.focusWidget() : &window;
      QTest::keyClick(target, static_cast<Qt::Key>(Qt::Key_0 + i % 10));
      // By now the previous press's port must be gone; still_alive counts every one that outlived
      // its replacement.
      if (!previous.expired()) ++still_alive;
      // Exactly one port above idle after every press: the new tone replaced the old one on the
      // bridge instead of being added beside it.
      ASSERT_EQ(ua::conf_port_count(), idle_ports + 1) << "after key press " << i;
      previous = app_state().key_tone_port;
    }
    EXPECT_EQ(still_alive, 0);
    EXPECT_EQ(app_state().app_pool->used(), pool_used);
    // Hang-up with no call still removes the last key tone, which brings the port count back to
    // idle and expires the weak_ptr.
    window.OnBnClickedHangup();  // tears the last one down
    EXPECT_TRUE(previous.expired());
    EXPECT_EQ(ua::conf_port_count(), idle_ports);
  });
}

}  // namespace
}  // namespace tvx::app::testing
