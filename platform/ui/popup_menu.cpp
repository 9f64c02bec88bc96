/*
 * Tracks a popup menu at a point: a chooser installed with set_popup_menu_chooser answers in place
 * of the menu, otherwise a QMenu built from the items runs modally. A nonzero pick is then sent to
 * the owner unless tpm::kReturnCommand is given.
 */
#include "platform/ui/popup_menu.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include "platform/ui/dialog.h"

namespace tvx::ui {

namespace {

// The chooser that tests install; process-wide like the menus' modal tracking.
PopupMenuChooser& chooser_slot() {
  static PopupMenuChooser chooser;
  return chooser;
}

int show_menu(const PopupMenu& menu, QPoint point, Dialog* owner) {
  QMenu popup(owner);
  for (const MenuItem& item : menu.items()) {
    if (item.separator) {
      popup.addSeparator();
      continue;
    }
    QAction* action = popup.addAction(QString::fromStdString(item.text));
    action->setData(item.command);
  }
  const QAction* picked = popup.exec(point);
  return picked != nullptr ? picked->data().toInt() : 0;
}

}  // namespace

int PopupMenu::track(QPoint global_point, Dialog* owner, unsigned flags) const {
  // The QPointer turns null if the owner is destroyed while the menu or chooser runs, so no
  // command then goes to a deleted dialog.
  QPointer<Dialog> guard(owner);
  int command = 0;
  if (const PopupMenuChooser& chooser = chooser_slot(); chooser) {
    command = chooser(PopupMenuRequest{this, global_point, owner, flags});
  } else {
    command = show_menu(*this, global_point, owner);
  }
  if (command != 0 && (flags & tpm::kReturnCommand) == 0 && guard != nullptr) {
    guard->send_command(command);
  }
  return command;
}

PopupMenuChooser set_popup_menu_chooser(PopupMenuChooser chooser) {
  PopupMenuChooser previous = std::move(chooser_slot());
  chooser_slot() = std::move(chooser);
  return previous;
}

}  // namespace tvx::ui
