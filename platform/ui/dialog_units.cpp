/*
 * Converts rectangles and sizes given in dialog units to pixels for a screen's scale, and supplies
 * the dialogs' font. dpi_scale finds the screen a widget is on, or the primary screen, and turns
 * its logical resolution into a factor relative to 96 dpi. to_pixels multiplies by the per-unit
 * pixel ratios and that factor.
 */
#include "platform/ui/dialog_units.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace tvx::ui {

namespace {

int round_to_int(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

double dpi_scale_for(double logical_dpi) {
  // A zero or negative resolution falls back to 1.0, so the factor is never zero or negative.
  if (logical_dpi <= 0.0) return 1.0;
  return logical_dpi / 96.0;
}

double dpi_scale(const QWidget* widget) {
  const QScreen* screen = widget != nullptr ? widget->screen() : nullptr;
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? dpi_scale_for(screen->logicalDotsPerInch()) : 1.0;
}

QRect to_pixels(const DialogRect& units, double scale) {
  const double fx = kPixelsPerUnitX * scale;
  const double fy = kPixelsPerUnitY * scale;
  const int left = round_to_int(units.x * fx);
  const int top = round_to_int(units.y * fy);
  // Example at scale 1.0: x 3 and width 7 give left lround(4.5) = 5 and right 15, so width 10; a
  // neighbour at x 10 starts at exactly 15.
  const int right = round_to_int((units.x + units.width) * fx);
  const int bottom = round_to_int((units.y + units.height) * fy);
  return QRect(left, top, right - left, bottom - top);
}

QSize to_pixels(int width_units, int height_units, double scale) {
  return QSize(round_to_int(width_units * kPixelsPerUnitX * scale),
               round_to_int(height_units * kPixelsPerUnitY * scale));
}

QFont dialog_font() {
  QFont font;
  // Where the dialog font is missing, the nearest common desktop faces stand in.
  font.setFamilies({QStringLiteral("MS Shell Dlg"), QStringLiteral("Tahoma"),
                    QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                    QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(8);
  return font;
}

}  // namespace tvx::ui
