#pragma once
// A hue/saturation/brightness shift of the skin's colours.
#include <QColor>
#include <QImage>
#include <QString>

namespace tvx::skin {

struct HsbShift {
  int hue = 0;         // degrees, added
  int saturation = 0;  // percent, -100 takes all colour out
  int brightness = 0;  // percent, -100 makes black

  bool is_identity() const { return hue == 0 && saturation == 0 && brightness == 0; }
};

QColor shifted(const QColor& colour, const HsbShift& shift);
// Every pixel, keeping its alpha.
QImage shifted(const QImage& image, const HsbShift& shift);
// Every colour written "#rrggbb" in a style sheet.
QString shifted_style_sheet(const QString& sheet, const HsbShift& shift);

}  // namespace tvx::skin
