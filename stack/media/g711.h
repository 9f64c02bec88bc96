#pragma once
// ITU-T G.711 companding: 16-bit linear samples to and from mu-law and A-law bytes.
#include <cstdint>

namespace tvx::media::g711 {

uint8_t linear_to_ulaw(int16_t sample);
int16_t ulaw_to_linear(uint8_t code);
uint8_t linear_to_alaw(int16_t sample);
int16_t alaw_to_linear(uint8_t code);

}  // namespace tvx::media::g711
