/*
 * Wraps a PacedClock whose ticks fill the captured frame from the capture hook, or with zeros when
 * there is none, pass both frames to the clock, then hand playback to the hook if one is set.
 */
#include "stack/media/null_clock.h"

namespace tvx::media {

NullClockDevice::NullClockDevice(FrameClock clock, NullDeviceIo io)
    : clock_(std::move(clock)), io_(std::move(io)), pacer_("null-sound", [this] { tick(); }) {
  // Ticks can start on the pacer thread before construction finishes.
  start_clock();
}

NullClockDevice::~NullClockDevice() { pacer_.stop(); }

void NullClockDevice::stop_clock() { pacer_.stop(); }

void NullClockDevice::start_clock() { pacer_.start(); }

void NullClockDevice::tick() {
  if (io_.capture) {
    io_.capture(captured_);
  } else {
    captured_.fill(0);
  }
  clock_(captured_, playback_);
  if (io_.playback) io_.playback(playback_);
}

std::unique_ptr<SoundDevice> open_null_device(FrameClock clock, NullDeviceIo io) {
  return std::make_unique<NullClockDevice>(std::move(clock), std::move(io));
}

}  // namespace tvx::media
