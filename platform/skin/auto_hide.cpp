/*
 * Docks a window against the top, left or right edge of its screen's work area and slides it
 * between a docked and a hidden position. An event filter on the window re-runs check_docking on
 * Move and Show, and re-decides the poll timer on Move, Show and Hide; each timer tick passes the
 * real pointer position to step. check_docking sets edge_ and resets hidden_ and polls_away_, step
 * counts polls and picks the slide, and slide_in and slide_out set hidden_ before moving the
 * window.
 */
#include "platform/skin/auto_hide.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace tvx::skin {

namespace {

constexpr int kPollMs = 100;

// Inclusive test that accepts its bounds in either order, because the hidden coordinate is below
// the docked one for Top and Left but above it for Right.
bool between(int value, int a, int b) { return value >= std::min(a, b) && value <= std::max(a, b); }

}  // namespace

// The window is the parent, which lets auto_hide_of find this object; the animation is a child of
// this object and drives the window's pos property.
AutoHide::AutoHide(QWidget* window)
    : QObject(window), window_(window), animation_(new QPropertyAnimation(window, "pos", this)) {
  poll_.setInterval(kPollMs);
  connect(&poll_, &QTimer::timeout, this, [this] { step(QCursor::pos()); });
  window->installEventFilter(this);
}

AutoHide::~AutoHide() = default;

void AutoHide::set_enabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  if (on) {
    check_docking();
    update_poll();
    return;
  }
  // Slides back before edge_ is cleared, since docked_position needs the edge; with None it would
  // return the current, hidden place.
  if (hidden_) slide_in();
  edge_ = DockEdge::None;
  update_poll();
}

void AutoHide::set_polling(bool on) {
  polling_wanted_ = on;
  update_poll();
}

void AutoHide::update_poll() {
  // Only a visible window docked at an edge has a pointer to watch; otherwise the timer
  // sleeps, so an idle program does not wake ten times a second.
  const bool needed = polling_wanted_ && enabled_ && edge_ != DockEdge::None && window_ != nullptr &&
                      window_->isVisible();
  if (needed && !poll_.isActive()) poll_.start();
  if (!needed) poll_.stop();
}

QRect AutoHide::work_area() const {
  const QScreen* screen = window_ != nullptr ? window_->screen() : nullptr;
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect();
}

QPoint AutoHide::docked_position() const {
  const QRect frame = window_->frameGeometry();
  const QRect area = work_area();
  switch (edge_) {
    case DockEdge::Top: return {frame.left(), area.top()};
    case DockEdge::Left: return {area.left(), frame.top()};
    case DockEdge::Right: return {area.right() - frame.width() + 1, frame.top()};
    case DockEdge::None: break;
  }
  return frame.topLeft();
}

QPoint AutoHide::hidden_position() const {
  const QRect frame = window_->frameGeometry();
  const QRect area = work_area();
  switch (edge_) {
    // Example: work area top 0 and frame height 400 give y -397, leaving rows 0 to 2,
    // kVisibleStrip pixels, on screen.
    case DockEdge::Top: return {frame.left(), area.top() - frame.height() + kVisibleStrip};
    case DockEdge::Left: return {area.left() - frame.width() + kVisibleStrip, frame.top()};
    // Example: work area right 1919 gives x 1917, so columns 1917 to 1919 stay visible.
    case DockEdge::Right: return {area.right() - kVisibleStrip + 1, frame.top()};
    case DockEdge::None: break;
  }
  return frame.topLeft();
}

void AutoHide::check_docking() {
  if (!enabled_ || window_ == nullptr || !window_->isVisible()) return;
  const QRect frame = window_->frameGeometry();
  if (edge_ != DockEdge::None) {
    // Moves along the slide between the docked and the hidden place are our own (they
    // may come back from the window system late).
    const QPoint at = frame.topLeft();
    const QPoint shown = docked_position();
    const QPoint hidden = hidden_position();
    const bool on_path = (edge_ == DockEdge::Top)
                             ? at.x() == shown.x() && between(at.y(), shown.y(), hidden.y())
                             : at.y() == shown.y() && between(at.x(), shown.x(), hidden.x());
    if (on_path) return;
  }
  const QRect area = work_area();
  // Reached when undocked or off the slide path: docking is decided afresh, with the window
  // counted as shown and the away count restarted.
  hidden_ = false;
  polls_away_ = 0;
  // Edges are tried in the order Top, Left, Right, so a window near the top-left corner docks at
  // the top.
  if (std::abs(frame.top() - area.top()) <= kSnapDistance) {
    edge_ = DockEdge::Top;
  } else if (std::abs(frame.left() - area.left()) <= kSnapDistance) {
    edge_ = DockEdge::Left;
  } else if (std::abs(frame.right() - area.right()) <= kSnapDistance) {
    edge_ = DockEdge::Right;
  } else {
    edge_ = DockEdge::None;
    return;
  }
  const QPoint snap = docked_position();
  // The Move event this causes reaches check_docking again, which finds the window at its docked
  // place on the path and changes nothing.
  if (snap != frame.topLeft()) window_->move(snap);
}

void AutoHide::step(QPoint cursor) {
  if (!enabled_ || window_ == nullptr || !window_->isVisible() || edge_ == DockEdge::None) {
    polls_away_ = 0;
    return;
  }
  const QRect frame = window_->frameGeometry();
  // While shown, the frame grown by 2 px on each side counts as inside; each poll outside adds one
  // to polls_away_, and the third in a row slides out.
  if (!hidden_) {
    // A menu of the program is open: the user is busy with the window.
    if (frame.adjusted(-2, -2, 2, 2).contains(cursor) || QApplication::activePopupWidget() != nullptr) {
      polls_away_ = 0;
      return;
    }
    if (++polls_away_ >= kHideAfterPolls) slide_out();
    return;
  }
  const QRect area = work_area();
  bool touching = false;
  // Touching means within kTouchDistance of the docked edge and inside the frame's span along that
  // edge.
  switch (edge_) {
    case DockEdge::Top:
      touching = cursor.y() <= area.top() + kTouchDistance && between(cursor.x(), frame.left(), frame.right());
      break;
    case DockEdge::Left:
      touching = cursor.x() <= area.left() + kTouchDistance && between(cursor.y(), frame.top(), frame.bottom());
      break;
    case DockEdge::Right:
      touching = cursor.x() >= area.right() - kTouchDistance && between(cursor.y(), frame.top(), frame.bottom());
      break;
    case DockEdge::None: break;
  }
  if (touching) slide_in();
}

void AutoHide::slide_to(QPoint frame_top_left) {
  // Stopping first keeps a running slide from going on toward its old end; with a duration of 0 or
  // less the window jumps.
  animation_->stop();
  if (animation_ms_ <= 0) {
    window_->move(frame_top_left);
    return;
  }
  animation_->setDuration(animation_ms_);
  animation_->setStartValue(window_->pos());
  animation_->setEndValue(frame_top_left);
  animation_->start();
}

void AutoHide::slide_out() {
  polls_away_ = 0;
  hidden_ = true;
  slide_to(hidden_position());
}

void AutoHide::slide_in() {
  polls_away_ = 0;
  hidden_ = false;
  slide_to(docked_position());
}

bool AutoHide::eventFilter(QObject* watched, QEvent* event) {
  // check_docking runs first because update_poll depends on the edge it sets.
  if (watched == window_ && (event->type() == QEvent::Move || event->type() == QEvent::Show)) {
    check_docking();
  }
  if (watched == window_ && (event->type() == QEvent::Move || event->type() == QEvent::Show ||
                             event->type() == QEvent::Hide)) {
    update_poll();
  }
  return QObject::eventFilter(watched, event);
}

AutoHide* auto_hide_of(const QWidget* window) {
  if (window == nullptr) return nullptr;
  return window->findChild<AutoHide*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace tvx::skin
