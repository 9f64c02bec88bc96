/*
 * Lays out the main window in dialog units. It holds the Dial, History and Hangup buttons, the
 * twelve-key dial pad, the two volume sliders with their mark pictures, and the status, note,
 * number and progress texts in their group boxes. Dial starts disabled, and the incoming-note
 * handler enables it when it puts a number in place.
 */
#include "app/main_window/main_window.h"
#include "app/shell/resource_ids.h"
#include "app/shell/texts.h"

namespace tvx::app {

ui::DialogTemplate main_window_template() {
  using ui::ControlKind;
  namespace st = ui::style;
  namespace ws = ui::window_style;
  // Both sliders share this style: no tick marks, a both-sided thumb, and a Tab stop.
  constexpr auto kSlider = st::kNoTicks | st::kBothSided | st::kTabStop;

  ui::DialogTemplate dialog;
  dialog.id = IDD_MAIN;
  dialog.styles = ws::kTopmost | ws::kCaption | ws::kSysMenu | ws::kMinimizeBox | ws::kCentered | ws::kModalFrame;
  dialog.width = 192;
  dialog.height = 261;

  dialog.controls = {
      {IDC_DIAL, ControlKind::PushButton, "", st::kTabStop | st::kDisabled, {24, 108, 37, 19}},
      {IDC_HISTORY, ControlKind::PushButton, "&History", st::kTabStop, {68, 111, 50, 16}},
      {IDC_HANGUP, ControlKind::PushButton, "", st::kTabStop, {130, 108, 37, 19}},
  };
  // The dial pad: four rows of three keys, "*", "0" and "#" in the last row.
  constexpr int kColumns[] = {9, 67, 126};
  constexpr int kRows[] = {139, 162, 186, 211};
  constexpr const char* kCaptions[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#"};
  // Key i goes in column i % 3 and row i / 3. For example, key 10, caption "0", lands at x 67, y
  // 211. The ids run up from IDC_KEY1 in caption order, matching the message map's kKeys.
  for (int key = 0; key < 12; ++key) {
    dialog.controls.push_back({IDC_KEY1 + key, ControlKind::PushButton, kCaptions[key], st::kTabStop,
                               {kColumns[key % 3], kRows[key / 3], 52, 21}});
  }
  // IDC_DIALNUM is static text, not an edit box, so the number changes only through set_item_text,
  // as the incoming note and the history's Dial do.
  const std::vector<ui::ControlTemplate> rest = {
      {IDC_MIC_SLIDER, ControlKind::Slider, "", kSlider, {71, 77, 100, 11}},
      {IDC_SPK_SLIDER, ControlKind::Slider, "", kSlider, {71, 89, 100, 11}},
      {IDC_STATUS, ControlKind::StaticText, "", st::kAlignRight | st::kPathEllipsis, {102, 58, 73, 12}},
      {IDC_CALLIN, ControlKind::StaticText, "", st::kNotify, {16, 35, 156, 8}},
      {IDC_DIALNUM, ControlKind::StaticText, "", st::kNone, {16, 46, 156, 14}},
      {IDC_PROGRESS, ControlKind::StaticText, "", st::kNone, {16, 62, 90, 8}},
      {IDC_REG, ControlKind::PushButton, "", st::kNone, {6, 79, 29, 15}},
      {IDC_CALL, ControlKind::PushButton, "", st::kNone, {38, 79, 30, 15}},
      {IDC_BANNER, ControlKind::Picture, "", st::kNone, {6, 0, 120, 30}},
      {ui::kNoId, ControlKind::GroupBox, "", st::kNone, {6, 30, 174, 43}},
      {ui::kNoId, ControlKind::GroupBox, "", st::kNone, {6, 101, 174, 32}},
      {IDC_HELP, ControlKind::PushButton, "?", st::kTabStop, {163, 0, 17, 13}},
      {ui::kNoId, ControlKind::StaticText, text::kMakerWebAddress, st::kAlignRight, {113, 242, 65, 8}},
      {IDC_MIC_MARK, ControlKind::Picture, "", st::kNone, {169, 75, 12, 12}},
      {IDC_SPK_MARK, ControlKind::Picture, "", st::kNone, {169, 88, 12, 12}},
  };
  dialog.controls.insert(dialog.controls.end(), rest.begin(), rest.end());
  return dialog;
}

}  // namespace tvx::app
