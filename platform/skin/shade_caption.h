#pragma once
// A shade laid across the top of a window: an image stretched to a band along the
// window's top edge, drawn above the controls and letting every click through.
#include <QImage>
#include <QWidget>

namespace tvx::skin {

class ShadeCaption : public QWidget {
  Q_OBJECT

 public:
  ShadeCaption(QWidget* window, QImage image, int height, int inset);

  void set_image(QImage image);
  void set_band(int height, int inset);
  const QImage& image() const { return image_; }
  int band_height() const { return band_height_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();

  QImage image_;
  int band_height_;
  int inset_;
};

// The shade on a window, or null.
ShadeCaption* shade_caption_of(const QWidget* window);

}  // namespace tvx::skin
