#pragma once
// A dialog described as data: its size, caption and window style, and its controls in
// template order (which is also the tab order), each with an id, a kind, a text, style
// flags and a place in dialog units. A Dialog builds its window from one of these each
// time its window is created.
#include <cstdint>
#include <string>
#include <vector>

namespace tvx::ui {

// A control without an id of its own (labels, group boxes). It cannot be reached by id.
inline constexpr int kNoId = -1;

enum class ControlKind {
  PushButton,
  StaticText,
  Picture,   // a static that shows an image (the image is set later, e.g. by the skin)
  Edit,
  CheckBox,
  RadioButton,
  ComboBox,  // drop-down list: the template height is the open list's height
  ListView,  // report view with columns
  Slider,    // horizontal trackbar
  Progress,
  Tab,       // a tab strip; its pages are separate child dialogs
  GroupBox,
};

// Control style flags; each kind looks only at the flags that concern it.
namespace style {
inline constexpr std::uint32_t kNone = 0;
inline constexpr std::uint32_t kDisabled = 1u << 0;      // disabled at creation
inline constexpr std::uint32_t kHidden = 1u << 1;        // not visible at creation
inline constexpr std::uint32_t kTabStop = 1u << 2;       // reached with Tab
inline constexpr std::uint32_t kGroup = 1u << 3;         // starts a group (radio buttons)
inline constexpr std::uint32_t kAlignRight = 1u << 4;    // static text, edit
inline constexpr std::uint32_t kAlignCenter = 1u << 5;   // static text, edit
inline constexpr std::uint32_t kNotify = 1u << 6;        // static text reports clicks
inline constexpr std::uint32_t kPathEllipsis = 1u << 7;  // static text: "..." in the middle
inline constexpr std::uint32_t kBorder = 1u << 8;        // edit, list view, progress
inline constexpr std::uint32_t kAutoHScroll = 1u << 9;   // edit
inline constexpr std::uint32_t kPassword = 1u << 10;     // edit shows bullets
inline constexpr std::uint32_t kNumber = 1u << 11;       // edit accepts typed digits only
inline constexpr std::uint32_t kMultiLine = 1u << 12;    // check box text may wrap
inline constexpr std::uint32_t kVScroll = 1u << 13;      // combo box list
inline constexpr std::uint32_t kSorted = 1u << 14;       // combo box keeps items sorted
inline constexpr std::uint32_t kNoTicks = 1u << 15;      // slider
inline constexpr std::uint32_t kBothSided = 1u << 16;    // slider thumb
inline constexpr std::uint32_t kMultiSelect = 1u << 17;  // list view: several rows
inline constexpr std::uint32_t kButtonTabs = 1u << 18;   // tab strip drawn as buttons
inline constexpr std::uint32_t kFlatButtons = 1u << 19;  // tab strip
inline constexpr std::uint32_t kFixedWidth = 1u << 20;   // tab strip: equal tab widths
}  // namespace style

// A rectangle in dialog units: left, top, width, height.
struct DialogRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct ControlTemplate {
  int id = kNoId;
  ControlKind kind = ControlKind::StaticText;
  std::string text;  // UTF-8; '&' marks a mnemonic on buttons
  std::uint32_t styles = style::kNone;
  DialogRect place;
};

// Window styles of the dialog itself.
namespace window_style {
inline constexpr std::uint32_t kNone = 0;
inline constexpr std::uint32_t kChild = 1u << 0;        // a page inside another dialog
inline constexpr std::uint32_t kCaption = 1u << 1;      // title bar
inline constexpr std::uint32_t kSysMenu = 1u << 2;      // close box
inline constexpr std::uint32_t kMinimizeBox = 1u << 3;
inline constexpr std::uint32_t kCentered = 1u << 4;     // centred on the screen when shown
inline constexpr std::uint32_t kTopmost = 1u << 5;      // stays above other windows
inline constexpr std::uint32_t kVisible = 1u << 6;      // a child shown at creation
inline constexpr std::uint32_t kModalFrame = 1u << 7;   // fixed size frame
}  // namespace window_style

struct DialogTemplate {
  int id = 0;                 // the template's resource number, for reference
  std::string caption;        // UTF-8
  std::uint32_t styles = window_style::kNone;
  int width = 0;              // client size in dialog units
  int height = 0;
  std::vector<ControlTemplate> controls;
};

}  // namespace tvx::ui
