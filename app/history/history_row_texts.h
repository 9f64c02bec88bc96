#pragma once
// What the Direction and Status columns show for a row's direction and answer code.
#include <cstdint>

namespace tvx::app {

// "Out", "In", or empty for any other direction.
const char* history_direction_text(int32_t type);
// Empty where no text belongs to the pair.
const char* history_status_text(int32_t type, uint8_t answered);

}  // namespace tvx::app
