/*
 * Builds the Hardware page's template: a child dialog of 308 by 128 dialog units, created hidden,
 * with a device list, a level meter and a volume slider for the microphone and again for the
 * speaker, plus the test and help buttons.
 */
#include "app/configure/hardware_page.h"
#include "app/shell/resource_ids.h"
#include "app/shell/texts.h"

namespace tvx::app {

ui::DialogTemplate hardware_page_template() {
  namespace st = ui::style;
  using Kind = ui::ControlKind;
  constexpr std::uint32_t kDeviceList = st::kVScroll | st::kTabStop;
  // Sliders without ticks and with a two-sided thumb; their scroll notifications reach OnHScroll.
  constexpr std::uint32_t kVolume = st::kNoTicks | st::kBothSided | st::kTabStop;
  ui::DialogTemplate page;
  page.id = IDD_PAGE_HARDWARE;
  page.styles = ui::window_style::kChild;
  page.width = 308;
  page.height = 128;
  page.controls = {
      {IDC_HW_MICROPHONE, Kind::ComboBox, "", kDeviceList, {83, 21, 197, 103}},
      {IDC_HW_SPEAKER, Kind::ComboBox, "", kDeviceList, {83, 66, 197, 86}},
      {IDC_HW_TEST, Kind::PushButton, text::kTestHardware, st::kTabStop, {186, 104, 94, 20}},
      {ui::kNoId, Kind::StaticText, "Microphone Device", st::kNone, {12, 24, 61, 8}},
      {ui::kNoId, Kind::StaticText, "Speaker Device", st::kNone, {12, 66, 50, 8}},
      {IDC_HW_MIC_METER, Kind::Progress, "", st::kBorder, {83, 34, 197, 6}},
      {IDC_HW_SPK_METER, Kind::Progress, "", st::kBorder, {83, 79, 197, 6}},
      {IDC_HW_MIC_VOLUME, Kind::Slider, "", kVolume, {79, 41, 205, 12}},
      {IDC_HW_SPK_VOLUME, Kind::Slider, "", kVolume, {79, 86, 205, 12}},
      {IDC_HW_HELP, Kind::PushButton, "?", st::kTabStop, {262, 0, 18, 14}},
  };
  return page;
}

}  // namespace tvx::app
