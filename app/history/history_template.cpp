/*
 * Lays out the history dialog in dialog units. The filter radios, Clear, Dial, Dial External and
 * help sit along the top, the list fills the middle, and the count line is at the bottom.
 */
#include "app/history/history_dialog.h"
#include "app/history/history_ids.h"
#include "app/history/history_texts.h"

namespace tvx::app {

ui::DialogTemplate history_dialog_template() {
  using ui::ControlKind;
  namespace st = ui::style;
  namespace ws = ui::window_style;

  ui::DialogTemplate dialog;
  dialog.id = IDD_HISTORY;
  dialog.caption = text::kHistoryCaption;
  dialog.styles = ws::kCaption | ws::kSysMenu | ws::kModalFrame | ws::kCentered;
  dialog.width = 388;
  dialog.height = 225;
  // All carries kGroup, which starts the radios' group. The group runs up to the count text, the
  // next control that carries kGroup. The list allows several rows to be selected, but Dial uses
  // only the first selected one.
  dialog.controls = {
      {IDC_FILTER_ALL, ControlKind::RadioButton, "All", st::kGroup | st::kTabStop, {216, 0, 23, 10}},
      {IDC_FILTER_DIALED, ControlKind::RadioButton, "Dialed Calls", st::kTabStop, {216, 12, 54, 10}},
      {IDC_FILTER_ANSWERED_IN, ControlKind::RadioButton, "Answered In", st::kTabStop, {288, 0, 66, 10}},
      {IDC_FILTER_MISSED, ControlKind::RadioButton, "Missed Calls", st::kTabStop, {288, 12, 55, 10}},
      {IDC_HISTORY_LIST, ControlKind::ListView, "", st::kBorder | st::kMultiSelect | st::kTabStop, {6, 24, 371, 180}},
      {IDC_HISTORY_CLEAR, ControlKind::PushButton, "&Clear", st::kTabStop, {151, 0, 51, 21}},
      {IDC_HISTORY_COUNT, ControlKind::StaticText, "Count: n/a", st::kGroup, {6, 208, 36, 8}},
      {IDC_HISTORY_DIAL, ControlKind::PushButton, "&Dial", st::kTabStop, {6, 0, 55, 21}},
      {IDC_HISTORY_HELP, ControlKind::PushButton, "?", st::kTabStop, {358, 0, 19, 14}},
      {IDC_HISTORY_DIAL_EXTERNAL, ControlKind::PushButton, "Dial &External Number", st::kTabStop, {61, 0, 86, 21}},
  };
  return dialog;
}

}  // namespace tvx::app
