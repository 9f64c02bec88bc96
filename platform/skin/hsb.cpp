/*
 * Applies an HsbShift to one colour, to every pixel of an image, or to every six-digit hex colour
 * in a style sheet; the image and sheet forms pass each colour through the single-colour form, and
 * an identity shift returns the input unchanged.
 */
#include "platform/skin/hsb.h"

#include <QRegularExpression>
#include <algorithm>

namespace tvx::skin {

namespace {

int scaled_channel(int value, int percent) {
  const int bounded = std::clamp(percent, -100, 100);
  // Scales by a percent of the current value, then clamps: value 200 with +50 gives 300, then 255;
  // -100 always gives 0.
  return std::clamp(value + value * bounded / 100, 0, 255);
}

}  // namespace

QColor shifted(const QColor& colour, const HsbShift& shift) {
  if (shift.is_identity()) return colour;
  int hue = 0;
  int saturation = 0;
  int value = 0;
  int alpha = 0;
  colour.getHsv(&hue, &saturation, &value, &alpha);
  // Example: hue 10 shifted by -30 gives -20 % 360 = -20 in C++, then +360 and % 360 give 340.
  if (hue >= 0) hue = ((hue + shift.hue) % 360 + 360) % 360;  // grey has no hue (-1)
  saturation = scaled_channel(saturation, shift.saturation);
  value = scaled_channel(value, shift.brightness);
  return QColor::fromHsv(hue, saturation, value, alpha);
}

QImage shifted(const QImage& image, const HsbShift& shift) {
  if (shift.is_identity() || image.isNull()) return image;
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      line[x] = shifted(QColor::fromRgba(line[x]), shift).rgba();
    }
  }
  return out;
}

QString shifted_style_sheet(const QString& sheet, const HsbShift& shift) {
  if (shift.is_identity()) return sheet;
  // The word boundary skips longer hex runs; each match is rewritten as lowercase #rrggbb and text
  // between matches is copied unchanged.
  static const QRegularExpression kColour(QStringLiteral("#[0-9a-fA-F]{6}\\b"));
  QString out;
  out.reserve(sheet.size());
  qsizetype copied = 0;
  for (auto it = kColour.globalMatch(sheet); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    out += sheet.mid(copied, match.capturedStart() - copied);
    out += shifted(QColor(match.captured()), shift).name(QColor::HexRgb);
    copied = match.capturedEnd();
  }
  out += sheet.mid(copied);
  return out;
}

}  // namespace tvx::skin
