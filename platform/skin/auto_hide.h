#pragma once
// The edge auto-hide plug-in for one window. A window whose frame comes within a few
// pixels of the top, left or right edge of its screen's work area docks there (snapping
// to the edge). While docked, a pointer that stays away from the window for a moment
// slides it out of view, leaving a strip of a few pixels; a pointer touching that strip
// at the screen edge slides it back. Moving the window away from the edge (the user's
// drag, or the program centring it) undocks it.
//
// The pointer is polled by a timer; step() runs one poll with a given pointer position,
// which is how tests drive it.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QTimer>

class QPropertyAnimation;
class QWidget;

namespace tvx::skin {

enum class DockEdge { None, Top, Left, Right };

class AutoHide : public QObject {
  Q_OBJECT

 public:
  static constexpr int kSnapDistance = 10;  // px from the edge that docks the window
  static constexpr int kVisibleStrip = 3;   // px left on screen while hidden
  static constexpr int kTouchDistance = 2;  // px from the edge that brings it back
  static constexpr int kHideAfterPolls = 3; // polls away from the window before hiding

  // Attaches to the window (as its child object, so it ends with it).
  explicit AutoHide(QWidget* window);
  ~AutoHide() override;

  void set_enabled(bool on);
  bool enabled() const { return enabled_; }

  DockEdge edge() const { return edge_; }
  bool is_hidden() const { return hidden_; }

  // One poll with the pointer at `cursor` (global coordinates).
  void step(QPoint cursor);
  // Polling of the real pointer: on by default; it runs only while the window is visible
  // and docked, and sleeps otherwise.
  void set_polling(bool on);
  bool polling() const { return poll_.isActive(); }
  // Slide duration; 0 moves at once.
  void set_animation_ms(int ms) { animation_ms_ = ms; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QRect work_area() const;
  void check_docking();
  void update_poll();
  void slide_to(QPoint frame_top_left);
  void slide_out();
  void slide_in();
  QPoint docked_position() const;  // frame top-left while shown and docked
  QPoint hidden_position() const;  // frame top-left while hidden

  QPointer<QWidget> window_;
  QTimer poll_;
  QPropertyAnimation* animation_ = nullptr;  // a child object
  bool enabled_ = false;
  bool polling_wanted_ = true;
  DockEdge edge_ = DockEdge::None;
  bool hidden_ = false;
  bool own_move_ = false;
  int polls_away_ = 0;
  int animation_ms_ = 150;
};

// The plug-in attached to a window, or null.
AutoHide* auto_hide_of(const QWidget* window);

}  // namespace tvx::skin
