// The main window's keyboard: every key press is the window's own, so Enter and Esc never
// end the window; the digit row, Backspace, Enter and Esc act, every other key does nothing.
#include <string>

#include "app/main_window/main_window.h"
#include "app/main_window/window_texts.h"
#include "app/shell/resource_ids.h"

namespace tvx::app {

namespace {

constexpr std::size_t kBackspaceFieldMax = 31;

// The text without its last character (a whole UTF-8 sequence).
std::string without_last_character(std::string text) {
  if (text.empty()) return text;
  std::size_t cut = text.size() - 1;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.erase(cut);
  return text;
}

// The dial-key text of a digit-row key; Shift turns '3' into "#" and '8' into "*" only.
const char* digit_key_text(int vk, bool shift) {
  static constexpr const char* kDigits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  if (shift && vk == '3') return "#";
  if (shift && vk == '8') return "*";
  return kDigits[vk - ui::vk::k0];
}

}  // namespace

bool Tarnvox_Main::PreTranslateMessage(const ui::KeyInfo& key) {
  if (key.vk == ui::vk::kBack) {
    const std::string number = without_last_character(std::string(cut_utf8(item_text(IDC_DIALNUM), kBackspaceFieldMax)));
    set_item_text(IDC_DIALNUM, number);
    enable_item(IDC_DIAL, !number.empty());
  } else if (key.vk == ui::vk::kReturn) {
    OnBnClickedDial();
  } else if (key.vk == ui::vk::kEscape) {
    OnBnClickedHangup();
    enable_item(IDC_DIAL, false);
  } else if (key.vk >= ui::vk::k0 && key.vk <= ui::vk::k0 + 9) {
    PressKey(digit_key_text(key.vk, key.shift));
  }
  return true;
}

}  // namespace tvx::app
