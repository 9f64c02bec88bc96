#pragma once
// A popup menu: items with a command id and a text, and separators. Tracking it at a
// point lets the user pick an item; the picked command is sent to the owner dialog as a
// Command notification after the menu has closed. A test installs a chooser, which is
// asked instead of showing the menu.
#include <QPoint>
#include <functional>
#include <string>
#include <vector>

namespace tvx::ui {

class Dialog;

struct MenuItem {
  int command = 0;    // 0 for a separator
  std::string text;   // UTF-8, '&' marks the mnemonic
  bool separator = false;
};

namespace tpm {
inline constexpr unsigned kLeftButton = 0x0000;
inline constexpr unsigned kRightButton = 0x0002;
inline constexpr unsigned kReturnCommand = 0x0100;  // return the pick, send nothing
}  // namespace tpm

class PopupMenu {
 public:
  PopupMenu() = default;
  explicit PopupMenu(std::vector<MenuItem> items) : items_(std::move(items)) {}

  PopupMenu& add_item(int command, std::string text) {
    items_.push_back(MenuItem{command, std::move(text), false});
    return *this;
  }
  PopupMenu& add_separator() {
    items_.push_back(MenuItem{0, {}, true});
    return *this;
  }
  const std::vector<MenuItem>& items() const { return items_; }

  // Shows the menu at `global_point` and waits for the pick. Returns the picked command
  // (0 when the menu was dismissed). Unless tpm::kReturnCommand is given, the pick is
  // also sent to `owner` (if any) with Dialog::send_command.
  int track(QPoint global_point, Dialog* owner, unsigned flags = tpm::kLeftButton) const;

 private:
  std::vector<MenuItem> items_;
};

struct PopupMenuRequest {
  const PopupMenu* menu = nullptr;
  QPoint point;
  Dialog* owner = nullptr;
  unsigned flags = 0;
};

// Returns the command to pick, or 0 to dismiss the menu.
using PopupMenuChooser = std::function<int(const PopupMenuRequest&)>;
PopupMenuChooser set_popup_menu_chooser(PopupMenuChooser chooser);

}  // namespace tvx::ui
