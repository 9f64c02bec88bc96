#pragma once
// Dialog units of the dialogs' font ("MS Shell Dlg", 8 point): at 96 dots per inch one
// horizontal unit is 1.5 pixels and one vertical unit 1.625 pixels. On other screens both
// grow with the screen's logical resolution.
#include <QFont>
#include <QRect>
#include <QSize>

#include "platform/ui/dialog_template.h"

class QWidget;

namespace tvx::ui {

inline constexpr double kPixelsPerUnitX = 1.5;
inline constexpr double kPixelsPerUnitY = 1.625;

// The factor for a screen of the given logical resolution (1.0 at 96 dpi).
double dpi_scale_for(double logical_dpi);
// The factor of the screen that shows the widget (the primary screen without one).
double dpi_scale(const QWidget* widget);

// Pixel place of a rectangle given in dialog units; each edge is rounded to the nearest
// pixel, so neighbouring controls neither overlap nor leave gaps from rounding.
QRect to_pixels(const DialogRect& units, double scale = 1.0);
QSize to_pixels(int width_units, int height_units, double scale = 1.0);

// The dialogs' font: "MS Shell Dlg" at 8 point, falling back to the desktop's sans serif.
QFont dialog_font();

}  // namespace tvx::ui
