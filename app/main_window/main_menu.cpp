/*
 * Builds a new popup menu on each call. The main window's message map handles the command ids it
 * carries.
 */
#include "app/main_window/main_menu.h"

#include "app/shell/resource_ids.h"
#include "app/shell/texts.h"

namespace tvx::app {

ui::PopupMenu main_popup_menu() {
  ui::PopupMenu menu;
  menu.add_item(ID_CONFIGURE, text::kMenuConfigure)
      .add_item(ID_ABOUT, text::kMenuAbout)
      .add_separator()
      .add_item(ID_QUIT, text::kMenuQuit);
  return menu;
}

}  // namespace tvx::app
