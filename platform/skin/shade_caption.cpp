/*
 * Keeps an image band as a child widget across the top of its parent window, with clicks passing
 * through it. The band is placed from inset_ and band_height_ at construction, on set_band and on
 * each parent Resize, and raised above its siblings when the parent gains a child or is shown.
 */
#include "platform/skin/shade_caption.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>

namespace tvx::skin {

ShadeCaption::ShadeCaption(QWidget* window, QImage image, int height, int inset)
    : QWidget(window), image_(std::move(image)), band_height_(std::max(1, height)), inset_(std::max(0, inset)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  window->installEventFilter(this);
  place();
  show();
  raise();
}

void ShadeCaption::set_image(QImage image) {
  image_ = std::move(image);
  update();
}

void ShadeCaption::set_band(int height, int inset) {
  band_height_ = std::max(1, height);
  inset_ = std::max(0, inset);
  place();
}

void ShadeCaption::place() {
  const QWidget* window = parentWidget();
  // Example: a window 400 wide with inset 10 gives a band at x 10, 380 wide; a window narrower
  // than twice the inset gives width 0.
  setGeometry(inset_, 0, std::max(0, window->width() - 2 * inset_), band_height_);
}

void ShadeCaption::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Stretches the whole image over the band without keeping its aspect ratio.
  painter.drawImage(rect(), image_);
}

bool ShadeCaption::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget()) {
    if (event->type() == QEvent::Resize) place();
    // Controls made later must not cover the shade.
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::Show) raise();
  }
  return QWidget::eventFilter(watched, event);
}

ShadeCaption* shade_caption_of(const QWidget* window) {
  if (window == nullptr) return nullptr;
  return window->findChild<ShadeCaption*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace tvx::skin
