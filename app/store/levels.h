#pragma once
// Volume slider positions and the level factors of the conference bridge.
#include <cstdint>

namespace tvx::app {

// Turns a slider position (0..100 in use) into a level factor, piecewise linear through
// (0, 0), (10, 0.25), (20, 0.5), (30, 1.0), (50, 3.0), (70, 7.0), (100, 22.0). Each break
// point belongs to the piece above it.
float level_from_slider(uint8_t position);

}  // namespace tvx::app
