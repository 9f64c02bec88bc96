/*
 * sample_template gives a top-level window whose controls span many kinds and styles, including a
 * disabled button, an unnamed group box, a radio group and a hidden Cancel, while page_template
 * gives a captionless child with just an edit and a button. RecordingDialog wraps either template
 * and logs each handler call in arrival order. Its public fields let a test steer it: on_init runs
 * inside init, key_filter decides the key result, and ignore_ok_cancel stops OK and Cancel from
 * reaching the base dialog.
 */
#pragma once
// Small templates and a recording dialog shared by the dialog layer's tests.
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

namespace tvx::ui::test {

// A window like the softphone's: caption, close box, minimise box, centred, topmost.
inline DialogTemplate sample_template() {
  using namespace style;
  DialogTemplate t;
  t.id = 900;
  t.caption = "Sample";
  t.styles = window_style::kCaption | window_style::kSysMenu | window_style::kMinimizeBox |
             window_style::kCentered | window_style::kModalFrame;
  t.width = 192;
  t.height = 261;
  // Controls are brace-initialised as id, kind, text, styles and a rectangle of four numbers; the
  // group box uses kNoId because nothing addresses it by id.
  t.controls = {
      {1018, ControlKind::PushButton, "", kTabStop | kDisabled, {24, 108, 37, 19}},
      {1019, ControlKind::PushButton, "&History", kTabStop, {68, 111, 50, 16}},
      {1016, ControlKind::Slider, "", kTabStop | kNoTicks | kBothSided, {71, 77, 100, 11}},
      {1010, ControlKind::StaticText, "", kAlignRight | kPathEllipsis, {102, 58, 73, 12}},
      {1011, ControlKind::StaticText, "", kNotify, {16, 35, 156, 8}},
      {1014, ControlKind::PushButton, "", kNone, {6, 79, 29, 15}},
      {kNoId, ControlKind::GroupBox, "", kNone, {6, 101, 174, 32}},
      {1042, ControlKind::Edit, "", kBorder | kAutoHScroll | kTabStop, {72, 35, 222, 14}},
      {1045, ControlKind::Edit, "", kBorder | kNumber | kTabStop, {72, 72, 37, 14}},
      {1038, ControlKind::CheckBox, "Enable", kTabStop, {72, 90, 210, 10}},
      {1035, ControlKind::ComboBox, "", kVScroll | kTabStop, {12, 17, 282, 90}},
      {1004, ControlKind::Progress, "", kBorder, {83, 34, 197, 6}},
      {1056, ControlKind::RadioButton, "All", kGroup | kTabStop, {216, 0, 23, 10}},
      {1059, ControlKind::RadioButton, "Dialed Calls", kTabStop, {216, 12, 54, 10}},
      {1055, ControlKind::ListView, "", kBorder | kMultiSelect | kTabStop, {6, 24, 371, 180}},
      {1034, ControlKind::Tab, "", kButtonTabs | kFlatButtons | kFixedWidth, {12, 6, 306, 156}},
      {1041, ControlKind::PushButton, "Cancel", kHidden, {240, 66, 42, 19}},
  };
  return t;
}

// A page: a child dialog without caption.
inline DialogTemplate page_template() {
  DialogTemplate t;
  t.id = 901;
  t.styles = window_style::kChild;
  t.width = 100;
  t.height = 60;
  t.controls = {
      {1048, ControlKind::Edit, "", style::kBorder | style::kTabStop, {10, 10, 48, 14}},
      {1053, ControlKind::PushButton, "Apply", style::kTabStop, {10, 30, 40, 18}},
  };
  return t;
}

// Records what reaches the virtual handlers.
class RecordingDialog : public Dialog {
 public:
  // With no argument the sample window is used; the template is moved into the base dialog.
  explicit RecordingDialog(DialogTemplate t = sample_template()) : Dialog(std::move(t)) {}

  // Handler names in arrival order: "init", "ok", "cancel", "close" and "context x,y".
  std::vector<std::string> events;
  std::vector<int> timer_ids;
  std::vector<KeyInfo> keys;
  // Called after "init" is logged and before on_init_dialog returns true.
  std::function<void(RecordingDialog&)> on_init;
  // Returns the key result; without one, every key is still logged and false is returned.
  std::function<bool(const KeyInfo&)> key_filter;
  // When true, OK and Cancel are logged but the base handlers are skipped. Close always reaches
  // the base.
  bool ignore_ok_cancel = false;
  // Counts calls of on_init_dialog, so a test can see whether init ran more than once.
  int init_count = 0;

 protected:
  bool on_init_dialog() override {
    ++init_count;
    events.push_back("init");
    if (on_init) on_init(*this);
    return true;
  }
  void on_ok() override {
    events.push_back("ok");
    if (!ignore_ok_cancel) Dialog::on_ok();
  }
  void on_cancel() override {
    events.push_back("cancel");
    if (!ignore_ok_cancel) Dialog::on_cancel();
  }
  void on_close() override {
    events.push_back("close");
    Dialog::on_close();
  }
  // Timers are only logged; the base handler is not called.
  void on_timer(int id) override { timer_ids.push_back(id); }
  // A menu at global point (10, 20) is logged as "context 10,20".
  void on_context_menu(QPoint global_position) override {
    events.push_back("context " + std::to_string(global_position.x()) + "," +
                     std::to_string(global_position.y()));
  }
  bool pre_translate_key(const KeyInfo& key) override {
    keys.push_back(key);
    return key_filter ? key_filter(key) : false;
  }
};

}  // namespace tvx::ui::test
