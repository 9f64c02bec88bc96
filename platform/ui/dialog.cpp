#include "platform/ui/dialog.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <algorithm>

#include "platform/ui/application.h"
#include "platform/ui/dialog_units.h"

namespace tvx::ui {

namespace {

QString from_utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool has(std::uint32_t styles, std::uint32_t flag) { return (styles & flag) != 0; }

Qt::Alignment text_alignment(std::uint32_t styles) {
  if (has(styles, style::kAlignRight)) return Qt::AlignRight | Qt::AlignTop;
  if (has(styles, style::kAlignCenter)) return Qt::AlignHCenter | Qt::AlignTop;
  return Qt::AlignLeft | Qt::AlignTop;
}

// Sets an existing exclusive group's member off, which Qt refuses while exclusive.
void uncheck_radio(RadioButton* radio) {
  QButtonGroup* group = radio->group();
  if (group == nullptr || !group->exclusive()) {
    radio->set_check(false);
    return;
  }
  group->setExclusive(false);
  radio->set_check(false);
  group->setExclusive(true);
}

// Where a label must end to keep a gap to the nearest control right of it on its row (the
// surface's width when there is none).
int room_right_of(const QWidget* label) {
  constexpr int kGap = 4;
  const QRect own = label->geometry();
  int limit = label->parentWidget()->width();
  for (const QWidget* other : label->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (other == label || other->isHidden() || qobject_cast<const QGroupBox*>(other) != nullptr) continue;
    const QRect place = other->geometry();
    const bool same_row = place.top() <= own.bottom() && place.bottom() >= own.top();
    if (same_row && place.left() > own.left()) limit = std::min(limit, place.left() - kGap);
  }
  return limit;
}

}  // namespace

Dialog::Dialog(DialogTemplate dialog_template) : template_(std::move(dialog_template)) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  hide();
}

Dialog::~Dialog() {
  if (loop_ != nullptr) loop_->exit(kIdCancel);
  timers_.clear();
}

// ---------------------------------------------------------------------------------------
// The window's life

int Dialog::do_modal() {
  if (has_window()) return -1;
  end_requested_ = false;
  end_code_ = kIdCancel;
  build_window(nullptr);
  on_init_dialog();
  if (!end_requested_ && has_window()) {
    if (has(template_.styles, window_style::kCentered)) center_window();
    // The main window blocks nothing: the program's other top-level windows, its tray
    // icon and balloon among them, take the mouse while only the main window runs. Every
    // dialog run over it blocks the whole program until it ends.
    setWindowModality(main_window() == this ? Qt::NonModal : Qt::ApplicationModal);
    own_by_main_window();
    show();
    // The frame's size is known once the window is on screen; centre it with its frame.
    if (has(template_.styles, window_style::kCentered)) center_window();
    activateWindow();
    QEventLoop loop;
    loop_ = &loop;
    if (!end_requested_) loop.exec(QEventLoop::DialogExec);
    loop_ = nullptr;
  }
  destroy_window();
  return end_code_;
}

// As the framework does for a modal dialog without a parent, the main window on screen
// owns it: the desktop keeps it above that window, also above a topmost one, which it
// blocks until the dialog ends.
void Dialog::own_by_main_window() {
  Dialog* owner = main_window();
  if (owner == nullptr || owner == this || !owner->isVisible() || owner->windowHandle() == nullptr) return;
  // Desktops keep only dialog windows with their owners.
  setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
  if (windowHandle() == nullptr) QWidget::create();  // the native window, made before it is shown
  windowHandle()->setTransientParent(owner->windowHandle());
}

bool Dialog::create(Dialog* parent) {
  if (has_window() || parent == nullptr) return false;
  end_requested_ = false;
  build_window(parent);
  on_init_dialog();
  return true;
}

void Dialog::end_dialog(int code) {
  end_requested_ = true;
  end_code_ = code;
  if (loop_ != nullptr) loop_->exit(code);
}

void Dialog::destroy_window() {
  timers_.clear();
  // Pages created inside this window lose their windows with it.
  for (Dialog* page : findChildren<Dialog*>(Qt::FindDirectChildrenOnly)) page->destroy_window();
  hide();
  controls_.clear();
  surface_.reset();
}

void Dialog::apply_window_flags(Dialog* parent) {
  const std::uint32_t styles = template_.styles;
  if (parent != nullptr || has(styles, window_style::kChild)) {
    setParent(parent, Qt::Widget);
    return;
  }
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
  if (has(styles, window_style::kCaption)) flags |= Qt::WindowTitleHint;
  if (has(styles, window_style::kSysMenu)) {
    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  }
  if (has(styles, window_style::kMinimizeBox)) flags |= Qt::WindowMinimizeButtonHint;
  if (has(styles, window_style::kTopmost)) flags |= Qt::WindowStaysOnTopHint;
  setWindowFlags(flags);
}

void Dialog::build_window(Dialog* parent) {
  apply_window_flags(parent);
  scale_ = dpi_scale(parent != nullptr ? static_cast<QWidget*>(parent) : this);
  setFont(dialog_font());
  setWindowTitle(from_utf8(template_.caption));
  const QSize size = to_pixels(template_.width, template_.height, scale_);
  if (parent != nullptr) {
    resize(size);
  } else {
    setFixedSize(size);
  }

  surface_ = std::make_unique<QWidget>(this);
  surface_->setGeometry(QRect(QPoint(0, 0), size));
  QButtonGroup* radio_group = nullptr;
  for (const ControlTemplate& control : template_.controls) {
    if (has(control.styles, style::kGroup)) radio_group = nullptr;
    QWidget* widget = make_control(control, surface_.get());
    if (auto* radio = dynamic_cast<RadioButton*>(widget); radio != nullptr) {
      if (radio_group == nullptr) radio_group = new QButtonGroup(surface_.get());
      radio_group->addButton(radio);
    }
    if (control.id != kNoId && controls_.count(control.id) == 0) controls_[control.id] = widget;
  }
  // Widgets made inside a window that a style sheet (the skin) already dresses do not take
  // their parent's font, so every control is given the dialog font outright: a page made
  // inside a skinned dialog, and a window built again, look as the first one did.
  for (QWidget* widget : surface_->findChildren<QWidget*>()) widget->setFont(font());
  // The dialog units were made for a narrower face than most desktops have.
  for (StaticText* label : surface_->findChildren<StaticText*>()) label->widen_to_its_text(room_right_of(label));
  // Group boxes are frames drawn behind the controls they surround.
  for (QGroupBox* box : surface_->findChildren<QGroupBox*>()) box->lower();
  surface_->show();

  if (parent != nullptr) {
    // A page built again is already a child of its parent, below the surface the parent
    // has just built afresh, which would take every click meant for the page's controls.
    raise();
    setVisible(has(template_.styles, window_style::kVisible));
  }
}

QWidget* Dialog::make_control(const ControlTemplate& control, QWidget* surface) {
  const std::uint32_t styles = control.styles;
  const QString text = from_utf8(control.text);
  QRect place = to_pixels(control.place, scale_);
  QWidget* widget = nullptr;
  ControlLink* link = nullptr;

  switch (control.kind) {
    case ControlKind::PushButton: {
      auto* button = new Button(surface);
      button->setText(text);
      widget = button;
      link = button;
      break;
    }
    case ControlKind::StaticText:
    case ControlKind::Picture: {
      auto* label = new StaticText(surface);
      label->setAlignment(text_alignment(styles));
      label->set_notify(has(styles, style::kNotify));
      label->set_path_ellipsis(has(styles, style::kPathEllipsis));
      label->setWordWrap(control.kind == ControlKind::StaticText &&
                         !has(styles, style::kPathEllipsis));
      label->set_full_text(text);
      widget = label;
      link = label;
      break;
    }
    case ControlKind::Edit: {
      auto* edit = new Edit(surface);
      edit->setText(text);
      edit->setFrame(has(styles, style::kBorder));
      if (has(styles, style::kPassword)) edit->setEchoMode(QLineEdit::Password);
      edit->set_digits_only(has(styles, style::kNumber));
      edit->setAlignment(has(styles, style::kAlignRight)    ? Qt::AlignRight | Qt::AlignVCenter
                         : has(styles, style::kAlignCenter) ? Qt::AlignCenter
                                                            : Qt::AlignLeft | Qt::AlignVCenter);
      widget = edit;
      link = edit;
      break;
    }
    case ControlKind::CheckBox: {
      auto* box = new CheckBox(surface);
      box->setText(text);
      widget = box;
      link = box;
      break;
    }
    case ControlKind::RadioButton: {
      auto* radio = new RadioButton(surface);
      radio->setText(text);
      widget = radio;
      link = radio;
      break;
    }
    case ControlKind::ComboBox: {
      auto* combo = new ComboBox(surface);
      // The template's height is that of the opened list; the closed box keeps its own.
      place.setHeight(combo->sizeHint().height());
      if (has(styles, style::kSorted)) combo->setInsertPolicy(QComboBox::InsertAlphabetically);
      widget = combo;
      link = combo;
      break;
    }
    case ControlKind::ListView: {
      auto* list = new ListView(surface);
      list->setSelectionMode(has(styles, style::kMultiSelect)
                                 ? QAbstractItemView::ExtendedSelection
                                 : QAbstractItemView::SingleSelection);
      list->setFrameShape(has(styles, style::kBorder) ? QFrame::StyledPanel : QFrame::NoFrame);
      widget = list;
      link = list;
      break;
    }
    case ControlKind::Slider: {
      auto* slider = new Slider(surface);
      slider->set_range(0, 100);
      widget = slider;
      link = slider;
      break;
    }
    case ControlKind::Progress: {
      auto* bar = new Progress(surface);
      widget = bar;
      link = bar;
      break;
    }
    case ControlKind::Tab: {
      auto* tabs = new TabControl(surface);
      tabs->set_button_look(has(styles, style::kButtonTabs) || has(styles, style::kFlatButtons));
      widget = tabs;
      link = tabs;
      break;
    }
    case ControlKind::GroupBox: {
      auto* box = new GroupBox(surface);
      box->setTitle(text);
      box->setAttribute(Qt::WA_TransparentForMouseEvents);
      widget = box;
      link = box;
      break;
    }
  }

  link->link(control.id, [this](const NotifyInfo& info) { notify(info); });
  widget->setGeometry(place);
  widget->setEnabled(!has(styles, style::kDisabled));
  if (!has(styles, style::kTabStop) && widget->focusPolicy() != Qt::NoFocus) {
    widget->setFocusPolicy(Qt::ClickFocus);
  }
  if (control.kind == ControlKind::StaticText || control.kind == ControlKind::Picture ||
      control.kind == ControlKind::GroupBox) {
    widget->setFocusPolicy(Qt::NoFocus);
  }
  widget->setVisible(!has(styles, style::kHidden));
  return widget;
}

// ---------------------------------------------------------------------------------------
// Controls

QWidget* Dialog::item(int id) const {
  const auto found = controls_.find(id);
  return found != controls_.end() ? found->second : nullptr;
}

template <class T>
T* Dialog::typed(int id) const {
  return dynamic_cast<T*>(item(id));
}

Button* Dialog::button(int id) const { return typed<Button>(id); }
StaticText* Dialog::static_text(int id) const { return typed<StaticText>(id); }
Edit* Dialog::edit(int id) const { return typed<Edit>(id); }
CheckBox* Dialog::check_box(int id) const { return typed<CheckBox>(id); }
RadioButton* Dialog::radio_button(int id) const { return typed<RadioButton>(id); }
ComboBox* Dialog::combo_box(int id) const { return typed<ComboBox>(id); }
ListView* Dialog::list_view(int id) const { return typed<ListView>(id); }
Slider* Dialog::slider(int id) const { return typed<Slider>(id); }
Progress* Dialog::progress(int id) const { return typed<Progress>(id); }
TabControl* Dialog::tab_control(int id) const { return typed<TabControl>(id); }
GroupBox* Dialog::group_box(int id) const { return typed<GroupBox>(id); }

void Dialog::set_item_text(int id, std::string_view text) {
  const QString value = from_utf8(text);
  QWidget* widget = item(id);
  if (auto* label = dynamic_cast<StaticText*>(widget)) {
    label->set_full_text(value);
  } else if (auto* button = dynamic_cast<QAbstractButton*>(widget)) {
    button->setText(value);
  } else if (auto* line = dynamic_cast<QLineEdit*>(widget)) {
    line->setText(value);
  } else if (auto* box = dynamic_cast<QGroupBox*>(widget)) {
    box->setTitle(value);
  } else if (widget != nullptr) {
    widget->setWindowTitle(value);
  }
}

std::string Dialog::item_text(int id) const {
  const QWidget* widget = item(id);
  QString value;
  if (auto* label = dynamic_cast<const StaticText*>(widget)) {
    value = label->full_text();
  } else if (auto* button = dynamic_cast<const QAbstractButton*>(widget)) {
    value = button->text();
  } else if (auto* line = dynamic_cast<const QLineEdit*>(widget)) {
    value = line->text();
  } else if (auto* box = dynamic_cast<const QGroupBox*>(widget)) {
    value = box->title();
  } else if (auto* combo = dynamic_cast<const QComboBox*>(widget)) {
    value = combo->currentText();
  } else if (widget != nullptr) {
    value = widget->windowTitle();
  }
  return value.toStdString();
}

void Dialog::enable_item(int id, bool enabled) {
  if (QWidget* widget = item(id)) widget->setEnabled(enabled);
}

bool Dialog::is_item_enabled(int id) const {
  const QWidget* widget = item(id);
  return widget != nullptr && widget->isEnabled();
}

void Dialog::show_item(int id, bool visible) {
  if (QWidget* widget = item(id)) widget->setVisible(visible);
}

bool Dialog::is_item_visible(int id) const {
  const QWidget* widget = item(id);
  return widget != nullptr && !widget->isHidden();
}

void Dialog::focus_item(int id) {
  if (QWidget* widget = item(id)) widget->setFocus(Qt::OtherFocusReason);
}

void Dialog::check_item(int id, bool checked) {
  QWidget* widget = item(id);
  if (auto* box = dynamic_cast<CheckBox*>(widget)) {
    box->set_check(checked);
  } else if (auto* radio = dynamic_cast<RadioButton*>(widget)) {
    if (checked) {
      radio->set_check(true);
    } else {
      uncheck_radio(radio);
    }
  }
}

bool Dialog::is_item_checked(int id) const {
  const auto* button = dynamic_cast<const QAbstractButton*>(item(id));
  return button != nullptr && button->isChecked();
}

void Dialog::set_tab_order(std::initializer_list<int> ids) {
  QWidget* previous = nullptr;
  for (int id : ids) {
    QWidget* widget = item(id);
    if (widget == nullptr) continue;
    if (previous != nullptr) QWidget::setTabOrder(previous, widget);
    previous = widget;
  }
}

// ---------------------------------------------------------------------------------------
// Messages

void Dialog::notify(const NotifyInfo& info) {
  if (message_map_.dispatch(info)) return;
  if (info.kind == Notify::Clicked || info.kind == Notify::Command) {
    if (info.id == kIdOk) on_ok();
    if (info.id == kIdCancel) on_cancel();
  }
}

void Dialog::on_sys_command(SysCommand command) {
  switch (command) {
    case SysCommand::Close: send_close(); break;
    case SysCommand::Minimize:
      if (!isMinimized()) show_window(ShowCommand::Minimize);
      break;
    case SysCommand::Restore: show_window(ShowCommand::Restore); break;
  }
}

void Dialog::closeEvent(QCloseEvent* event) {
  // The window never closes by itself: the close box is a system command, a program's
  // close() a close request; either decides through the handlers.
  event->ignore();
  if (!has_window()) return;
  if (event->spontaneous()) {
    on_sys_command(SysCommand::Close);
  } else {
    on_close();
  }
}

void Dialog::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        event->accept();
        on_ok();
        return;
      case Qt::Key_Escape:
        event->accept();
        on_cancel();
        return;
      default: break;
    }
  }
  QWidget::keyPressEvent(event);
}

void Dialog::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The title bar minimises the window before we hear of it; report it as the command so
  // that a dialog that hides instead of minimising can do so.
  if (event->type() == QEvent::WindowStateChange && isMinimized() && !in_sys_command_) {
    in_sys_command_ = true;
    on_sys_command(SysCommand::Minimize);
    in_sys_command_ = false;
  }
}

void Dialog::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  on_context_menu(event->globalPos());
}

// ---------------------------------------------------------------------------------------
// Timers

void Dialog::set_timer(int id, int period_ms) {
  auto timer = std::make_unique<QTimer>();
  timer->setInterval(period_ms);
  connect(timer.get(), &QTimer::timeout, this, [this, id] { on_timer(id); });
  timer->start();
  timers_[id] = std::move(timer);
}

void Dialog::kill_timer(int id) { timers_.erase(id); }

// ---------------------------------------------------------------------------------------
// The window

void Dialog::show_window(ShowCommand command) {
  switch (command) {
    case ShowCommand::Hide:
      hide();
      break;
    case ShowCommand::Show:
      show();
      activateWindow();
      break;
    case ShowCommand::Restore:
      setWindowState(windowState() & ~Qt::WindowMinimized);
      show();
      raise();
      activateWindow();
      break;
    case ShowCommand::Minimize:
      in_sys_command_ = true;
      showMinimized();
      in_sys_command_ = false;
      break;
  }
}

void Dialog::center_window() {
  const QScreen* screen = this->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  QRect frame = frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}

void Dialog::set_topmost(bool on) {
  if (is_topmost() == on) return;
  const bool visible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, on);
  if (visible) show();  // changing a window's flags hides it
}

void Dialog::set_layered_alpha(int alpha) {
  layered_alpha_ = std::clamp(alpha, 0, 255);
  setWindowOpacity(layered_alpha_ / 255.0);
}

void Dialog::set_foreground() {
  raise();
  activateWindow();
}

void Dialog::set_icons(const QIcon& big, const QIcon& small) {
  QIcon icon = big;
  for (const QSize& size : small.availableSizes()) icon.addPixmap(small.pixmap(size));
  if (icon.isNull()) icon = small;
  setWindowIcon(icon);
}

}  // namespace tvx::ui
