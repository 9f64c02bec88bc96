#include "app/configure/account_page.h"

namespace tvx::app {

ui::DialogTemplate account_page_template() {
  ui::DialogTemplate dialog;
  dialog.id = 140;
  dialog.styles = ui::window_style::kChild;
  dialog.width = 326;
  dialog.height = 134;
  return dialog;
}

}  // namespace tvx::app
