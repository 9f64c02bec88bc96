#pragma once
// Keys as the dialogs see them before any control does: a virtual-key code with the
// values of the classic desktop key codes (digits and letters as their ASCII codes), and
// the state of Shift, Ctrl and Alt.
#include <cstdint>

class QKeyEvent;

namespace tvx::ui {

namespace vk {
inline constexpr int kBack = 0x08;
inline constexpr int kTab = 0x09;
inline constexpr int kReturn = 0x0D;
inline constexpr int kShift = 0x10;
inline constexpr int kControl = 0x11;
inline constexpr int kMenu = 0x12;  // Alt
inline constexpr int kEscape = 0x1B;
inline constexpr int kSpace = 0x20;
inline constexpr int kPrior = 0x21;
inline constexpr int kNext = 0x22;
inline constexpr int kEnd = 0x23;
inline constexpr int kHome = 0x24;
inline constexpr int kLeft = 0x25;
inline constexpr int kUp = 0x26;
inline constexpr int kRight = 0x27;
inline constexpr int kDown = 0x28;
inline constexpr int kInsert = 0x2D;
inline constexpr int kDelete = 0x2E;
inline constexpr int k0 = 0x30;  // '0' to '9': 0x30-0x39, the main keyboard's digit row
inline constexpr int kA = 0x41;  // 'A' to 'Z': 0x41-0x5A
inline constexpr int kNumpad0 = 0x60;  // keypad digits: 0x60-0x69
inline constexpr int kMultiply = 0x6A;
inline constexpr int kAdd = 0x6B;
inline constexpr int kSubtract = 0x6D;
inline constexpr int kDecimal = 0x6E;
inline constexpr int kDivide = 0x6F;
inline constexpr int kF1 = 0x70;  // F1 to F24: 0x70-0x87
}  // namespace vk

struct KeyInfo {
  int vk = 0;          // 0 when the key has no code here
  bool shift = false;  // Shift was down
  bool control = false;
  bool alt = false;
};

// The code of a pressed key. The digit row gives '0'-'9' whether or not Shift is down
// (so Shift+3 is '3' with shift set, whatever symbol the layout puts there); keypad keys
// give the keypad codes.
KeyInfo key_info_from(const QKeyEvent& event);

}  // namespace tvx::ui
