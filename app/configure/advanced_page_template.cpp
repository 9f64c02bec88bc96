/*
 * Builds the Advanced page's template: a child dialog of 314 by 134 dialog units, created hidden,
 * holding the two port fields, the red-codec switch, Apply and help.
 */
#include "app/configure/advanced_page.h"
#include "app/shell/resource_ids.h"

namespace tvx::app {

ui::DialogTemplate advanced_page_template() {
  namespace st = ui::style;
  using Kind = ui::ControlKind;
  // The port fields carry no number style, so any text can be typed, and port_from_text reads
  // whatever number leads it.
  constexpr std::uint32_t kPortField = st::kBorder | st::kAutoHScroll | st::kTabStop;
  ui::DialogTemplate page;
  page.id = IDD_PAGE_ADVANCED;
  page.styles = ui::window_style::kChild;
  page.width = 314;
  page.height = 134;
  page.controls = {
      {IDC_ADV_SIP_PORT, Kind::Edit, "", kPortField, {100, 24, 48, 14}},
      {IDC_ADV_RTP_PORT, Kind::Edit, "", kPortField, {240, 24, 48, 14}},
      {IDC_ADV_RED, Kind::CheckBox, "Media Transmission Enhanced ", st::kMultiLine | st::kTabStop, {28, 42, 260, 16}},
      {IDC_ADV_APPLY, Kind::PushButton, "Apply", st::kTabStop, {28, 66, 62, 18}},
      {ui::kNoId, Kind::StaticText, "Local Signal Port (*)", st::kNone, {28, 26, 64, 8}},
      {ui::kNoId, Kind::StaticText, "Local Media Port (*)", st::kNone, {168, 26, 64, 8}},
      {IDC_ADV_HELP, Kind::PushButton, "?", st::kTabStop, {269, 6, 19, 14}},
  };
  return page;
}

}  // namespace tvx::app
