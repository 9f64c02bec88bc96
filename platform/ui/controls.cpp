/*
 * Implements the dialog controls. Each constructor connects the widget's user-action signal to
 * ControlLink::send, and the setters the program calls wrap their change in a QSignalBlocker so
 * that those changes send nothing. StaticText keeps the whole text apart from what it displays,
 * and refresh() rebuilds the shown text or picture after every setter and resize. GroupBox caches
 * its drawn frame in a pixmap keyed by a Look value, and changeEvent throws that cache away.
 */
#include "platform/ui/controls.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QStyleOptionGroupBox>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <algorithm>

namespace tvx::ui {

Button::Button(QWidget* parent) : QPushButton(parent) {
  // Enter on a focused push button presses it, as in any dialog.
  setAutoDefault(true);
  connect(this, &QPushButton::clicked, this, [this] { send(Notify::Clicked); });
}

StaticText::StaticText(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
}

void StaticText::set_full_text(const QString& text) {
  // Timers set the same text again and again; eliding it anew for the same width is
  // wasted work.
  if (text == full_text_ && (!path_ellipsis_ || width() == elided_width_)) return;
  full_text_ = text;
  refresh();
}

void StaticText::set_path_ellipsis(bool on) {
  path_ellipsis_ = on;
  refresh();
}

void StaticText::set_image(const QPixmap& image, bool stretch) {
  image_ = image;
  stretch_image_ = stretch;
  refresh();
}

void StaticText::widen_to_its_text(int right_limit) {
  // Only single-line, left-aligned, wrapping text labels are widened; multi-line text, pictures
  // and other alignments keep their template width.
  if (!wordWrap() || has_image() || full_text_.contains(QLatin1Char('\n'))) return;
  if ((alignment() & Qt::AlignHorizontal_Mask) != Qt::AlignLeft) return;
  const QFontMetrics metrics(font());
  // A label at least two lines tall was laid out to wrap, so it is left alone.
  if (height() >= 2 * metrics.lineSpacing()) return;
  // Both margins plus two pixels of slack, so the measured text is not clipped at the edge.
  const int frame = 2 * margin() + 2;
  const int needed = metrics.horizontalAdvance(full_text_) + frame;
  if (needed <= width()) return;
  setWordWrap(false);
  // The label never shrinks: the room is at least its current width.
  const int room = std::max(width(), right_limit - x());
  if (needed > room && full_text_.size() > 1) {
    // Up to a pixel less between the letters; beyond that the label stays wider.
    QFont tighter = font();
    // The overflow is spread over the gaps between letters. For example, needed 210, room 200 and
    // 11 letters give 10/10 = 1.0 px per gap; 21 letters give 0.5 px.
    const double squeeze = static_cast<double>(needed - room) / static_cast<double>(full_text_.size() - 1);
    tighter.setLetterSpacing(QFont::AbsoluteSpacing, -std::min(1.0, squeeze));
    const int tight_needed = QFontMetrics(tighter).horizontalAdvance(full_text_) + frame;
    // If even the tighter text does not fit, the font is left unchanged and the label grows to its
    // full width below.
    if (tight_needed <= room) {
      setFont(tighter);
      resize(room, height());
      return;
    }
  }
  resize(needed, height());
}

void StaticText::mouseReleaseEvent(QMouseEvent* event) {
  // A click counts only when the release is inside the label, so pressing and dragging off it
  // sends nothing.
  if (notify_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    send(Notify::Clicked);
    event->accept();
    return;
  }
  QLabel::mouseReleaseEvent(event);
}

void StaticText::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  // The elided text and the stretched image depend on the size, so both are rebuilt on each
  // resize.
  refresh();
}

void StaticText::refresh() {
  // An image takes precedence over the text.
  if (!image_.isNull()) {
    if (stretch_image_) {
      setPixmap(image_.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    } else {
      setPixmap(image_);
    }
    return;
  }
  if (path_ellipsis_) {
    // Recorded so that set_full_text can skip setting the same text for the same width again.
    elided_width_ = width();
    setText(fontMetrics().elidedText(full_text_, Qt::ElideMiddle, std::max(0, elided_width_)));
  } else {
    setText(full_text_);
  }
}

Edit::Edit(QWidget* parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::textChanged, this, [this] { send(Notify::Changed); });
}

void Edit::set_digits_only(bool on) {
  if (on) {
    // The pattern also accepts empty text.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
  } else {
    setValidator(nullptr);
  }
}

void GroupBox::paintEvent(QPaintEvent* event) {
  QStyleOptionGroupBox option;
  initStyleOption(&option);
  const Look look{size(),
                  devicePixelRatioF(),
                  static_cast<int>(option.state),
                  option.text,
                  palette().cacheKey(),
                  font(),
                  layoutDirection(),
                  style()};
  // The picture is redrawn only when something it was drawn from differs. It is drawn at the
  // device pixel ratio so that it stays sharp on high-DPI screens.
  if (frame_.isNull() || !(look == drawn_)) {
    frame_ = QPixmap(size() * look.pixel_ratio);
    frame_.setDevicePixelRatio(look.pixel_ratio);
    frame_.fill(Qt::transparent);
    QPainter painter(&frame_);
    style()->drawComplexControl(QStyle::CC_GroupBox, &option, &painter, this);
    drawn_ = look;
  }
  QPainter painter(this);
  const QRect area = event->rect();
  // Only the damaged area is copied; its source is in device pixels. At ratio 2, an area at (10,5)
  // of size 20x10 is read from (20,10) with size 40x20.
  painter.drawPixmap(area, frame_, QRectF(QPointF(area.topLeft()) * look.pixel_ratio, QSizeF(area.size()) * look.pixel_ratio));
}

void GroupBox::changeEvent(QEvent* event) {
  // Any change event clears the cache, so the next paint draws the frame afresh.
  frame_ = QPixmap();
  QGroupBox::changeEvent(event);
}

CheckBox::CheckBox(QWidget* parent) : QCheckBox(parent) {
  connect(this, &QCheckBox::clicked, this, [this] { send(Notify::Clicked); });
}

void CheckBox::set_check(bool checked) {
  const QSignalBlocker quiet(this);
  setChecked(checked);
}

RadioButton::RadioButton(QWidget* parent) : QRadioButton(parent) {
  // Groups are kept by the dialog (one group from a kGroup control to the next).
  setAutoExclusive(false);
  connect(this, &QRadioButton::clicked, this, [this] { send(Notify::Clicked); });
}

void RadioButton::set_check(bool checked) {
  const QSignalBlocker quiet(this);
  setChecked(checked);
}

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent) {
  // activated is emitted for user picks only, not for setCurrentIndex.
  connect(this, &QComboBox::activated, this, [this] { send(Notify::SelectionChanged); });
}

int ComboBox::add_string(const QString& text) {
  const QSignalBlocker quiet(this);
  addItem(text);
  // A drop-down list starts without a selection, whatever Qt picks for the first item.
  if (count() == 1) setCurrentIndex(-1);
  return count() - 1;
}

void ComboBox::set_item_data(int index, qint64 value) {
  // An index outside the list is ignored.
  if (index < 0 || index >= count()) return;
  setItemData(index, QVariant::fromValue(value));
}

qint64 ComboBox::item_data(int index) const {
  if (index < 0 || index >= count()) return -1;
  return itemData(index).toLongLong();
}

void ComboBox::set_cur_sel(int index) {
  const QSignalBlocker quiet(this);
  // An index outside the list clears the selection instead of selecting anything.
  setCurrentIndex(index >= 0 && index < count() ? index : -1);
}

void ComboBox::reset_content() {
  const QSignalBlocker quiet(this);
  clear();
}

Slider::Slider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setTickPosition(QSlider::NoTicks);
  connect(this, &QSlider::valueChanged, this, [this] { send(Notify::Scroll); });
}

void Slider::set_range(int minimum, int maximum) {
  const QSignalBlocker quiet(this);
  setRange(minimum, maximum);
}

void Slider::set_pos(int position) {
  const QSignalBlocker quiet(this);
  setValue(position);
}

Progress::Progress(QWidget* parent) : QProgressBar(parent) {
  setTextVisible(false);
  setRange(0, 100);
  setValue(0);
}

void Progress::set_range(int minimum, int maximum) { setRange(minimum, maximum); }

void Progress::set_pos(int position) {
  // Qt ignores values outside the range; a meter should show them as empty or full.
  setValue(std::clamp(position, minimum(), maximum()));
}

}  // namespace tvx::ui
