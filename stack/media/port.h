#pragma once
// A media port: something the conference bridge can take audio from and give audio to.
// All ports of the bridge run at 8000 Hz mono, 16-bit samples, 20-ms frames (160 samples).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "stack/base/status.h"

namespace tvx::media {

constexpr unsigned kBridgeClockRate = 8000;
constexpr unsigned kBridgeFrameSamples = 160;

class Port {
 public:
  virtual ~Port() = default;

  virtual const std::string& name() const = 0;

  // Fills frame with the port's next audio; returns false when it has none (silence), in
  // which case frame's content is unspecified. Called on the bridge's clock thread.
  virtual bool get_frame(std::span<int16_t> frame) = 0;

  // Takes the bridge's mixed audio for this port. Called on the bridge's clock thread.
  // frame is empty when the bridge had no audio for the port this tick.
  virtual void put_frame(std::span<const int16_t> frame) = 0;
};

}  // namespace tvx::media
