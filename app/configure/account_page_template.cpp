/*
 * Builds the Extension page's template as a child dialog of 326 by 134 dialog units, visible at
 * creation, unlike the Hardware and Advanced templates whose pages stay hidden until shown.
 * Controls appear in tab order, and each rectangle gives position and size in dialog units.
 */
#include "app/configure/account_page.h"

namespace tvx::app {

ui::DialogTemplate account_page_template() {
  using ui::ControlKind;
  namespace st = ui::style;
  // Each of the four edit fields has a border, scrolls horizontally and takes the tab stop; the
  // password field also masks its text and the timeout field adds the number style.
  constexpr auto kField = st::kBorder | st::kAutoHScroll | st::kTabStop;

  ui::DialogTemplate dialog;
  dialog.id = IDD_PAGE_EXTENSION;
  dialog.styles = ui::window_style::kChild | ui::window_style::kVisible;
  dialog.width = 326;
  dialog.height = 134;
  // Because the entries are in tab order, Tab runs through the fields and buttons first and
  // reaches the extension list at the top of the page only afterwards.
  dialog.controls = {
      {IDC_ACCOUNT_SERVER, ControlKind::Edit, "", kField, {72, 35, 222, 14}},
      {IDC_ACCOUNT_NUMBER, ControlKind::Edit, "", kField, {72, 53, 71, 14}},
      {IDC_ACCOUNT_PASSWORD, ControlKind::Edit, "", kField | st::kPassword, {196, 53, 98, 14}},
      {IDC_ACCOUNT_TIMEOUT, ControlKind::Edit, "", kField | st::kNumber, {72, 72, 37, 14}},
      {IDC_ACCOUNT_ENABLE, ControlKind::CheckBox, "Enable", st::kTabStop, {72, 90, 210, 10}},
      {IDC_ACCOUNT_APPLY, ControlKind::PushButton, "Apply", st::kTabStop, {64, 105, 51, 19}},
      {IDC_ACCOUNT_CANCEL, ControlKind::PushButton, "Cancel", st::kTabStop | st::kHidden, {240, 66, 42, 19}},
      {IDC_ACCOUNT_OUTGOING, ControlKind::PushButton, "Outgoing", st::kTabStop, {222, 105, 72, 19}},
      {IDC_ACCOUNT_LIST, ControlKind::ComboBox, "", st::kVScroll | st::kTabStop, {12, 17, 282, 90}},
      {IDC_ACCOUNT_DEL, ControlKind::PushButton, "Del", st::kTabStop, {116, 105, 51, 19}},
      {IDC_ACCOUNT_ADD, ControlKind::PushButton, "Add", st::kTabStop, {12, 105, 51, 19}},
      {ui::kNoId, ControlKind::StaticText, "QNV Ext. Number List", st::kNone, {12, 5, 66, 8}},
      {ui::kNoId, ControlKind::StaticText, "QNV Address:Port", st::kNone, {12, 36, 56, 8}},
      {ui::kNoId, ControlKind::StaticText, "IP Ext. Number", st::kNone, {12, 55, 50, 8}},
      {ui::kNoId, ControlKind::StaticText, "Password", st::kNone, {160, 55, 32, 8}},
      {ui::kNoId, ControlKind::StaticText, "Register Timeout", st::kNone, {12, 74, 55, 8}},
      {ui::kNoId, ControlKind::StaticText, "seconds", st::kNone, {114, 74, 27, 8}},
      {IDC_ACCOUNT_STATUS, ControlKind::StaticText, "", st::kAlignRight, {169, 7, 102, 8}},
      {IDC_ACCOUNT_HELP, ControlKind::PushButton, "?", st::kTabStop, {275, 0, 19, 14}},
  };
  return dialog;
}

}  // namespace tvx::app
