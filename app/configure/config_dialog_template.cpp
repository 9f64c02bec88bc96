/*
 * Builds the Configure dialog's template: a centred modal frame with a caption and system menu,
 * holding the tab strip and a hidden help button.
 */
#include "app/configure/config_dialog.h"
#include "app/shell/resource_ids.h"

namespace tvx::app {

ui::DialogTemplate config_dialog_template() {
  namespace st = ui::style;
  namespace ws = ui::window_style;
  ui::DialogTemplate dialog;
  dialog.id = IDD_CONFIGURE;
  dialog.caption = "Configure";
  dialog.styles = ws::kCaption | ws::kSysMenu | ws::kModalFrame | ws::kCentered;
  dialog.width = 334;
  dialog.height = 189;
  // The tabs are drawn as flat fixed-width buttons; the pages are placed by place_pages, not
  // inside this rectangle.
  dialog.controls = {
      {IDC_CONFIG_TAB, ui::ControlKind::Tab, "", st::kButtonTabs | st::kFlatButtons | st::kFixedWidth, {12, 6, 306, 156}},
      {IDC_CONFIG_HELP, ui::ControlKind::PushButton, "?", st::kHidden, {294, 0, 26, 14}},
  };
  return dialog;
}

}  // namespace tvx::app
