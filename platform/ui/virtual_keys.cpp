/*
 * Turns a Qt key event into a virtual-key code with Shift, Control and Alt flags. Keypad keys get
 * their own codes first. Then, on X11 and Wayland, the scan code fixes digit-row keys whatever the
 * layout or Shift. Then a shifted US digit-row symbol maps back to its digit. Anything else goes
 * to the named-key table, where an unknown key gives 0.
 */
#include "platform/ui/virtual_keys.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <array>
#include <utility>

namespace tvx::ui {

namespace {

// X11 and Wayland report the key's position as an evdev code plus 8: the digit row runs
// from 10 ('1') to 19 ('0').
constexpr quint32 kDigitRowFirstScanCode = 10;
constexpr quint32 kDigitRowLastScanCode = 19;

// Only these platforms give scan codes in the evdev-plus-8 form that the constants above assume.
bool platform_has_xkb_scan_codes() {
  const QString name = QGuiApplication::platformName();
  return name == QLatin1String("xcb") || name.startsWith(QLatin1String("wayland"));
}

// Returns 0 outside the row. Code 19 is '0', and the others count up from '1': scan code 12 gives
// vk::k0 + 2 + 1, the code for '3'.
int digit_row_from_scan_code(quint32 scan_code) {
  if (scan_code < kDigitRowFirstScanCode || scan_code > kDigitRowLastScanCode) return 0;
  if (scan_code == kDigitRowLastScanCode) return vk::k0;
  return vk::k0 + static_cast<int>(scan_code - kDigitRowFirstScanCode) + 1;
}

// The symbols that Shift puts on the digit row of a US keyboard, for platforms that give
// no key position.
int digit_from_shifted_symbol(int key) {
  static constexpr std::array<std::pair<int, int>, 10> kShifted{{
      {Qt::Key_ParenRight, '0'}, {Qt::Key_Exclam, '1'}, {Qt::Key_At, '2'},
      {Qt::Key_NumberSign, '3'}, {Qt::Key_Dollar, '4'}, {Qt::Key_Percent, '5'},
      {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'}, {Qt::Key_Asterisk, '8'},
      {Qt::Key_ParenLeft, '9'},
  }};
  for (const auto& [symbol, digit] : kShifted) {
    if (symbol == key) return digit;
  }
  return 0;
}

// Keypad digits map in order onto kNumpad0 through kNumpad9. A keypad comma maps to kDecimal like
// the period, so keypads with either separator give the same code.
int keypad_code(int key) {
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return vk::kNumpad0 + (key - Qt::Key_0);
  switch (key) {
    case Qt::Key_Asterisk: return vk::kMultiply;
    case Qt::Key_Plus: return vk::kAdd;
    case Qt::Key_Minus: return vk::kSubtract;
    case Qt::Key_Period:
    case Qt::Key_Comma: return vk::kDecimal;
    case Qt::Key_Slash: return vk::kDivide;
    default: return 0;
  }
}

int named_key_code(int key) {
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return vk::k0 + (key - Qt::Key_0);
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return vk::kA + (key - Qt::Key_A);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return vk::kF1 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace: return vk::kBack;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return vk::kTab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return vk::kReturn;
    case Qt::Key_Shift: return vk::kShift;
    case Qt::Key_Control: return vk::kControl;
    case Qt::Key_Alt: return vk::kMenu;
    case Qt::Key_Escape: return vk::kEscape;
    case Qt::Key_Space: return vk::kSpace;
    case Qt::Key_PageUp: return vk::kPrior;
    case Qt::Key_PageDown: return vk::kNext;
    case Qt::Key_End: return vk::kEnd;
    case Qt::Key_Home: return vk::kHome;
    case Qt::Key_Left: return vk::kLeft;
    case Qt::Key_Up: return vk::kUp;
    case Qt::Key_Right: return vk::kRight;
    case Qt::Key_Down: return vk::kDown;
    case Qt::Key_Insert: return vk::kInsert;
    case Qt::Key_Delete: return vk::kDelete;
    default: return 0;
  }
}

}  // namespace

KeyInfo key_info_from(const QKeyEvent& event) {
  KeyInfo info;
  const Qt::KeyboardModifiers modifiers = event.modifiers();
  info.shift = modifiers.testFlag(Qt::ShiftModifier);
  info.control = modifiers.testFlag(Qt::ControlModifier);
  info.alt = modifiers.testFlag(Qt::AltModifier);
  const int key = event.key();

  // Keypad keys are handled first so that a keypad digit or operator gets its numpad code, not the
  // main-key code that named_key_code would give.
  if (modifiers.testFlag(Qt::KeypadModifier)) {
    if (key == Qt::Key_Enter || key == Qt::Key_Return) {
      info.vk = vk::kReturn;
      return info;
    }
    if (const int code = keypad_code(key); code != 0) {
      info.vk = code;
      return info;
    }
    info.vk = named_key_code(key);  // keypad arrows and the like with Num Lock off
    return info;
  }
  if (platform_has_xkb_scan_codes()) {
    // The key's position wins over its symbol, so the digit row yields digits under any layout and
    // with Shift held.
    if (const int digit = digit_row_from_scan_code(event.nativeScanCode()); digit != 0) {
      info.vk = digit;
      return info;
    }
  }
  // Without scan codes, Shift+1 arrives as Key_Exclam; this maps it back to the digit, assuming a
  // US layout.
  if (info.shift) {
    if (const int digit = digit_from_shifted_symbol(key); digit != 0) {
      info.vk = digit;
      return info;
    }
  }
  info.vk = named_key_code(key);
  return info;
}

}  // namespace tvx::ui
