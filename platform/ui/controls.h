#pragma once
// The controls that dialog templates create. Each is the Qt widget of its kind with the
// few operations the dialogs use. Setting a value from the program never sends a
// notification (a slider's position, a combo box or tab selection, a check mark); only
// the user's actions do, as the message map expects. An edit's Changed notification is
// the exception: it follows every change of the text.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <functional>

#include "platform/ui/message_map.h"

namespace tvx::ui {

// Where a control sends its notifications: its dialog, set when the dialog creates it.
class ControlLink {
 public:
  using Sink = std::function<void(const NotifyInfo&)>;

  void link(int id, Sink sink) {
    id_ = id;
    sink_ = std::move(sink);
  }
  int control_id() const { return id_; }

 protected:
  void send(Notify kind, int item = -1, QPoint point = {}) const {
    if (sink_) sink_(NotifyInfo{kind, id_, item, point});
  }

 private:
  int id_ = -1;
  Sink sink_;
};

class Button : public QPushButton, public ControlLink {
 public:
  explicit Button(QWidget* parent);
};

// A static text or picture. With the notify style a click is reported as Clicked. With
// the path-ellipsis style a text too long for the control shows "..." in its middle;
// full_text() keeps the whole text either way.
class StaticText : public QLabel, public ControlLink {
 public:
  explicit StaticText(QWidget* parent);

  void set_full_text(const QString& text);
  const QString& full_text() const { return full_text_; }
  void set_notify(bool on) { notify_ = on; }
  void set_path_ellipsis(bool on);
  // Shows an image in place of the text: scaled to the control's size, or at its own size
  // placed by the control's alignment. A null image shows the text again.
  void set_image(const QPixmap& image, bool stretch = true);
  bool has_image() const { return !image_.isNull(); }
  // A one-line label whose text is wider than its place in the font at hand grows to the
  // right to show it whole instead of wrapping its tail out of sight. It grows no further
  // than `right_limit` (its parent's x): a text that still does not fit there is set a
  // little tighter, so that the label keeps clear of the control beside it.
  void widen_to_its_text(int right_limit);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();

  QString full_text_;
  QPixmap image_;
  bool stretch_image_ = true;
  bool notify_ = false;
  bool path_ellipsis_ = false;
  int elided_width_ = -1;  // the width the shown text was elided for
};

class Edit : public QLineEdit, public ControlLink {
 public:
  explicit Edit(QWidget* parent);
  // Accept typed digits only (text set by the program is not checked).
  void set_digits_only(bool on);
};

// Check boxes and radio buttons answer a click anywhere in their rectangle.
class CheckBox : public QCheckBox, public ControlLink {
 public:
  explicit CheckBox(QWidget* parent);
  void set_check(bool checked);  // no notification

 protected:
  bool hitButton(const QPoint& point) const override { return rect().contains(point); }
};

class RadioButton : public QRadioButton, public ControlLink {
 public:
  explicit RadioButton(QWidget* parent);
  void set_check(bool checked);  // no notification

 protected:
  bool hitButton(const QPoint& point) const override { return rect().contains(point); }
};

// A group box frame. It lies under the controls it groups, so each repaint of one of them
// (a call clock ticking every second) repaints the frame beneath it; the frame is drawn
// once into a picture and copied from there until anything it is drawn from changes.
class GroupBox : public QGroupBox, public ControlLink {
 public:
  explicit GroupBox(QWidget* parent) : QGroupBox(parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override;
  // A style sheet may change the look without any of the below changing.
  void changeEvent(QEvent* event) override;

 private:
  // What the frame picture was drawn from.
  struct Look {
    QSize size;
    qreal pixel_ratio = 0;
    int state = 0;
    QString title;
    qint64 palette = 0;
    QFont font;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    const void* style = nullptr;
    bool operator==(const Look&) const = default;
  };

  QPixmap frame_;
  Look drawn_;
};

// A drop-down list. Items carry a number as their data. SelectionChanged is sent when
// the user picks an item.
class ComboBox : public QComboBox, public ControlLink {
 public:
  explicit ComboBox(QWidget* parent);

  int add_string(const QString& text);  // index of the new item
  void set_item_data(int index, qint64 value);
  qint64 item_data(int index) const;  // -1 for an index outside the list
  int cur_sel() const { return currentIndex(); }  // -1 when nothing is selected
  void set_cur_sel(int index);                     // -1 clears; no notification
  void reset_content();
};

// A horizontal trackbar. Scroll is sent for every move the user makes.
class Slider : public QSlider, public ControlLink {
 public:
  explicit Slider(QWidget* parent);
  void set_range(int minimum, int maximum);  // no notification
  void set_pos(int position);               // clamped to the range; no notification
  int pos() const { return value(); }
};

class Progress : public QProgressBar, public ControlLink {
 public:
  explicit Progress(QWidget* parent);
  void set_range(int minimum, int maximum);
  // Values beyond the range show an empty or a full bar.
  void set_pos(int position);
  int pos() const { return value(); }
};

}  // namespace tvx::ui
