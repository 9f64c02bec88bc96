#pragma once
// A dialog built from a template. The object lives on; its window (the controls) is built
// from the template each time it is run modally or created as a child page, and is gone
// again when the modal run ends (or destroy_window is called).
//
// Typical use (a derived class):
//
//   class HistoryDialog : public tvx::ui::Dialog {
//    public:
//     HistoryDialog() : Dialog(history_template()) {
//       message_map()
//           .on(Notify::Clicked, 1056, [this] { fill(0, 0); })
//           .on(Notify::DoubleClick, 1055, [this](const NotifyInfo& n) { dial_row(n.item); });
//     }
//    protected:
//     bool on_init_dialog() override { ...; return true; }
//   };
//   HistoryDialog dialog;
//   int code = dialog.do_modal();     // kIdOk, kIdCancel or what end_dialog was given
//
// Notifications, in the order of the message map, are:
//   Clicked (buttons, check boxes, radio buttons, statics with style::kNotify),
//   Changed (edits), SelectionChanged (combo box, tab strip: user's choice only),
//   Scroll (sliders: user's moves only), DoubleClick (list view), Command (menus and
//   send_command). An unhandled Clicked or Command of kIdOk / kIdCancel runs on_ok() /
//   on_cancel().
// Keys: Enter and Esc that reach the dialog run on_ok() / on_cancel() (a focused push
// button takes Enter itself). Before any control sees a key press, pre_translate_key()
// is asked (needs tvx::ui::Application); returning true consumes the key.
// Window messages arrive as virtual functions: on_init_dialog, on_close (the close
// request), on_sys_command (minimise and close commands), on_timer, on_context_menu.
//
// Like every widget, a dialog is used on the UI thread only; other threads hand their
// work over with post_to_ui (application.h).
#include <QIcon>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <initializer_list>

#include "platform/ui/controls.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/list_view.h"
#include "platform/ui/message_box.h"
#include "platform/ui/message_map.h"
#include "platform/ui/tab_control.h"
#include "platform/ui/virtual_keys.h"

class QEventLoop;

namespace tvx::ui {

enum class SysCommand { Minimize, Close, Restore };

enum class ShowCommand {
  Hide,
  Show,      // shows in the current state and activates
  Restore,   // shows, un-minimised, and activates
  Minimize,
};

class Dialog : public QWidget {
  Q_OBJECT

 public:
  explicit Dialog(DialogTemplate dialog_template);
  ~Dialog() override;
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  const DialogTemplate& dialog_template() const { return template_; }

  // --- the window's life ---------------------------------------------------------
  // Builds the window, runs on_init_dialog, shows the window (centred when the template
  // says so) and runs until end_dialog; returns the end code. end_dialog during
  // on_init_dialog returns at once without showing. Returns -1 when the window exists
  // already.
  int do_modal();
  // Builds the window as a child of `parent` (a page) and runs on_init_dialog. The page
  // is hidden unless the template has window_style::kVisible. The page object stays the
  // caller's: the parent never deletes it; the parent's destroy_window destroys the page's
  // window too.
  bool create(Dialog* parent);
  // Ends the modal run with `code` (after the current handler returns).
  void end_dialog(int code);
  // Removes the controls, stops the timers and hides the window (child pages too).
  void destroy_window();
  bool has_window() const { return surface_ != nullptr; }
  bool in_modal_run() const { return loop_ != nullptr; }
  // Pixels per dialog unit factor the window was built with (1.0 at 96 dpi).
  double scale() const { return scale_; }

  // --- controls by id --------------------------------------------------------------
  QWidget* item(int id) const;  // null when there is no such control
  Button* button(int id) const;
  StaticText* static_text(int id) const;
  Edit* edit(int id) const;
  CheckBox* check_box(int id) const;
  RadioButton* radio_button(int id) const;
  ComboBox* combo_box(int id) const;
  ListView* list_view(int id) const;
  Slider* slider(int id) const;
  Progress* progress(int id) const;
  TabControl* tab_control(int id) const;
  GroupBox* group_box(int id) const;

  // Texts are UTF-8. These do nothing for a missing control.
  void set_item_text(int id, std::string_view text);
  std::string item_text(int id) const;
  void enable_item(int id, bool enabled);
  bool is_item_enabled(int id) const;
  void show_item(int id, bool visible);
  bool is_item_visible(int id) const;  // the control's own visibility flag
  void focus_item(int id);
  void check_item(int id, bool checked);  // check box or radio button, no notification
  bool is_item_checked(int id) const;
  // Sets the Tab order of these controls (the template order is the default).
  void set_tab_order(std::initializer_list<int> ids);

  // --- messages --------------------------------------------------------------------
  MessageMap& message_map() { return message_map_; }
  // Delivers a notification as a control would (tests and the framework use this).
  void notify(const NotifyInfo& info);
  // A menu command, as a popup menu sends it.
  void send_command(int command_id) { notify(NotifyInfo{Notify::Command, command_id, -1, {}}); }
  // The close request: runs on_close().
  void send_close() { on_close(); }
  // A system command, as the window's title bar buttons send them.
  void send_sys_command(SysCommand command) { on_sys_command(command); }
  // A timer tick, as a running timer sends it.
  void timer_message(int id) { on_timer(id); }
  // The keyboard pre-translation step (Application calls it for every key press).
  bool pre_translate(const KeyInfo& key) { return pre_translate_key(key); }

  // --- timers (per window, by id; period in milliseconds) --------------------------
  // Starts or restarts timer `id`; its ticks run on_timer(id) until kill_timer.
  void set_timer(int id, int period_ms);
  void kill_timer(int id);
  bool has_timer(int id) const { return timers_.count(id) != 0; }

  // --- the window -------------------------------------------------------------------
  void show_window(ShowCommand command);
  bool is_window_visible() const { return isVisible(); }
  void center_window();  // centres on the screen's available area
  void set_topmost(bool on);
  bool is_topmost() const { return windowFlags().testFlag(Qt::WindowStaysOnTopHint); }
  // Whole-window alpha, 0..255 (255 = opaque).
  void set_layered_alpha(int alpha);
  int layered_alpha() const { return layered_alpha_; }
  void set_foreground();  // raise and activate
  void set_icons(const QIcon& big, const QIcon& small);
  QRect client_rect() const { return rect(); }

  // A box owned by this window (for yes/no questions the caption is usually empty).
  int message_box(std::string_view text, std::string_view caption = {},
                  unsigned flags = mb::kOk) {
    return ui::message_box(this, text, caption, flags);
  }

 protected:
  // Runs once the controls exist; the return value is kept for compatibility only.
  virtual bool on_init_dialog() { return true; }
  virtual void on_ok() { end_dialog(kIdOk); }
  virtual void on_cancel() { end_dialog(kIdCancel); }
  // The close request (close box after on_sys_command, send_close). Default: on_cancel().
  virtual void on_close() { on_cancel(); }
  // Default: Close runs on_close(), Minimize minimises, Restore restores.
  virtual void on_sys_command(SysCommand command);
  virtual void on_timer(int /*id*/) {}
  virtual void on_context_menu(QPoint /*global_position*/) {}
  // Sees every key press meant for this dialog or its controls first; true consumes it.
  virtual bool pre_translate_key(const KeyInfo& /*key*/) { return false; }

  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void build_window(Dialog* parent);
  void own_by_main_window();
  QWidget* make_control(const ControlTemplate& control, QWidget* surface);
  void apply_window_flags(Dialog* parent);
  template <class T>
  T* typed(int id) const;

  DialogTemplate template_;
  MessageMap message_map_;
  std::unique_ptr<QWidget> surface_;  // holds every control of the current window
  std::map<int, QWidget*> controls_;  // children of surface_
  std::map<int, std::unique_ptr<QTimer>> timers_;
  QEventLoop* loop_ = nullptr;  // the running modal loop, on do_modal's stack
  bool end_requested_ = false;
  int end_code_ = kIdCancel;
  bool in_sys_command_ = false;
  int layered_alpha_ = 255;
  double scale_ = 1.0;
};

}  // namespace tvx::ui
