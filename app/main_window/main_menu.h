#pragma once
// The popup menu (menu 136): Configure, About, a separator and Quit.
#include "platform/ui/popup_menu.h"

namespace tvx::app {

ui::PopupMenu main_popup_menu();

}  // namespace tvx::app
