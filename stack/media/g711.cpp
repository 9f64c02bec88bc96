#include "stack/media/g711.h"

namespace tvx::media::g711 {
namespace {

constexpr int kUlawBias = 0x84;  // 132: shifts every segment's start onto a power of two
constexpr int kUlawClip = 32635;

// Index of the highest set bit among bits 7..14 of a biased magnitude, as a segment 0..7.
int segment_of(int magnitude) {
  int segment = 0;
  for (int probe = magnitude >> 8; probe != 0 && segment < 7; probe >>= 1) ++segment;
  return segment;
}

}  // namespace

uint8_t linear_to_ulaw(int16_t sample) {
  int value = sample;
  const int sign = value < 0 ? 0x80 : 0;
  if (value < 0) value = -value;
  if (value > kUlawClip) value = kUlawClip;
  value += kUlawBias;
  const int segment = segment_of(value);
  const int mantissa = (value >> (segment + 3)) & 0x0F;
  return static_cast<uint8_t>(~(sign | (segment << 4) | mantissa));
}

int16_t ulaw_to_linear(uint8_t code) {
  const int inverted = ~code & 0xFF;
  const int segment = (inverted >> 4) & 0x07;
  const int mantissa = inverted & 0x0F;
  const int magnitude = (((mantissa << 3) + kUlawBias) << segment) - kUlawBias;
  return static_cast<int16_t>((inverted & 0x80) ? -magnitude : magnitude);
}

uint8_t linear_to_alaw(int16_t sample) {
  // A-law works on 13-bit magnitudes; even bits are inverted on the wire.
  int value = sample >> 3;
  int sign = 0x80;
  if (value < 0) {
    sign = 0;
    value = -value - 1;
  }
  if (value > 0x0FFF) value = 0x0FFF;
  int code;
  if (value < 32) {
    code = value >> 1;
  } else {
    int segment = 1;
    for (int probe = value >> 6; probe != 0; probe >>= 1) ++segment;
    code = (segment << 4) | ((value >> segment) & 0x0F);
  }
  return static_cast<uint8_t>((sign | code) ^ 0x55);
}

int16_t alaw_to_linear(uint8_t code) {
  const int value = code ^ 0x55;
  const int segment = (value >> 4) & 0x07;
  const int mantissa = value & 0x0F;
  int magnitude;
  if (segment == 0) {
    magnitude = (mantissa << 4) + 8;
  } else {
    magnitude = ((mantissa << 4) + 0x108) << (segment - 1);
  }
  return static_cast<int16_t>((value & 0x80) ? magnitude : -magnitude);
}

}  // namespace tvx::media::g711
