/*
 * Maps a volume slider position to the level factor of the conference bridge.
 */
#include "app/store/levels.h"

namespace tvx::app {

float level_from_slider(uint8_t position) {
  const double x = position;
  double level = 0;
  if (position < 10) {
    level = 0.025 * x;
  } else if (position < 20) {
    level = 0.25 + 0.025 * (x - 10);
  } else if (position < 30) {
    level = 0.5 + 0.05 * (x - 20);
  } else if (position < 50) {
    level = 1.0 + 0.1 * (x - 30);
  } else if (position < 70) {
    level = 3.0 + 0.2 * (x - 50);
  } else {
    // Positions above 100 keep rising on this piece: 100 gives 7.0 + 0.5 × 30 = 22.0, and 255
    // gives 99.5.
    level = 7.0 + 0.5 * (x - 70);
  }
  return static_cast<float>(level);
}

}  // namespace tvx::app
