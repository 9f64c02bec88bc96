// Virtual-key codes and the dialogs' keyboard pre-translation.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>

#include "test_dialogs.h"

namespace tvx::ui {
namespace {

struct KeyCase {
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  int vk;
  bool shift;
};

TEST(VirtualKeys, QtKeysMapToDesktopKeyCodes) {
  const KeyCase cases[] = {
      {Qt::Key_0, Qt::NoModifier, '0', false},
      {Qt::Key_9, Qt::NoModifier, '9', false},
      {Qt::Key_3, Qt::ShiftModifier, '3', true},
      // With Shift a layout reports the symbol; the code stays the digit's.
      {Qt::Key_NumberSign, Qt::ShiftModifier, '3', true},
      {Qt::Key_Asterisk, Qt::ShiftModifier, '8', true},
      {Qt::Key_Percent, Qt::ShiftModifier, '5', true},
      {Qt::Key_NumberSign, Qt::NoModifier, 0, false},  // a '#' key of its own is no digit
      // Keypad digits have codes of their own.
      {Qt::Key_5, Qt::KeypadModifier, vk::kNumpad0 + 5, false},
      {Qt::Key_Asterisk, Qt::KeypadModifier, vk::kMultiply, false},
      {Qt::Key_Enter, Qt::KeypadModifier, vk::kReturn, false},
      {Qt::Key_Backspace, Qt::NoModifier, vk::kBack, false},
      {Qt::Key_Return, Qt::NoModifier, vk::kReturn, false},
      {Qt::Key_Escape, Qt::NoModifier, vk::kEscape, false},
      {Qt::Key_Tab, Qt::NoModifier, vk::kTab, false},
      {Qt::Key_A, Qt::NoModifier, 'A', false},
      {Qt::Key_Z, Qt::ShiftModifier, 'Z', true},
      {Qt::Key_F1, Qt::NoModifier, vk::kF1, false},
      {Qt::Key_Left, Qt::NoModifier, vk::kLeft, false},
  };
  for (const KeyCase& c : cases) {
    const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
    const KeyInfo info = key_info_from(event);
    EXPECT_EQ(info.vk, c.vk) << "Qt key 0x" << std::hex << c.key;
    EXPECT_EQ(info.shift, c.shift) << "Qt key 0x" << std::hex << c.key;
  }
}

TEST(PreTranslation, DialogSeesKeysBeforeItsControls) {
  test::RecordingDialog dialog;
  int clicks = 0;
  dialog.message_map().on(Notify::Clicked, 1019, [&] { ++clicks; });
  // Consume Space and digits; let everything else through.
  dialog.key_filter = [](const KeyInfo& key) {
    return key.vk == vk::kSpace || (key.vk >= '0' && key.vk <= '9');
  };
  QTimer::singleShot(0, &dialog, [&] {
    dialog.focus_item(1019);
    QTest::keyClick(dialog.button(1019), Qt::Key_Space);  // would press the button
    dialog.focus_item(1042);
    QTest::keyClick(dialog.edit(1042), Qt::Key_7);
    QTest::keyClick(dialog.edit(1042), Qt::Key_B);
    QTest::keyClick(dialog.edit(1042), Qt::Key_NumberSign, Qt::ShiftModifier);
    dialog.end_dialog(kIdOk);
  });
  dialog.do_modal();

  EXPECT_EQ(clicks, 0);                       // Space never reached the button
  EXPECT_EQ(dialog.edit(1042), nullptr);      // (window gone after the run)
  // Each key press is seen exactly once; Shift is a key press of its own.
  ASSERT_EQ(dialog.keys.size(), 5u);
  EXPECT_EQ(dialog.keys[0].vk, vk::kSpace);
  EXPECT_EQ(dialog.keys[1].vk, '7');
  EXPECT_EQ(dialog.keys[2].vk, 'B');
  EXPECT_EQ(dialog.keys[3].vk, vk::kShift);
  EXPECT_EQ(dialog.keys[4].vk, '3');
  EXPECT_TRUE(dialog.keys[4].shift);
}

TEST(PreTranslation, UnconsumedKeysGoOnToTheControl) {
  test::RecordingDialog dialog;
  std::string typed;
  dialog.key_filter = [](const KeyInfo& key) { return key.vk == '1'; };
  QTimer::singleShot(0, &dialog, [&] {
    dialog.focus_item(1042);
    QTest::keyClicks(dialog.edit(1042), "a1b2");
    typed = dialog.item_text(1042);
    dialog.end_dialog(kIdOk);
  });
  dialog.do_modal();
  EXPECT_EQ(typed, "ab2");
}

TEST(PreTranslation, ConsumingEnterAndEscKeepsTheDialogRunning) {
  test::RecordingDialog dialog;
  dialog.key_filter = [](const KeyInfo&) { return true; };  // every key press consumed
  bool still_running = false;
  QTimer::singleShot(0, &dialog, [&] {
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QTest::keyClick(&dialog, Qt::Key_Return);
    still_running = dialog.in_modal_run();
    dialog.end_dialog(9);
  });
  EXPECT_EQ(dialog.do_modal(), 9);
  EXPECT_TRUE(still_running);
  EXPECT_EQ(dialog.events, (std::vector<std::string>{"init"}));
}

}  // namespace
}  // namespace tvx::ui
