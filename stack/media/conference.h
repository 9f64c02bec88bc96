#pragma once
// The conference bridge: every port sits in a slot, slot 0 is the sound device. A slot's
// audio reaches only the slots it is connected to; a slot connected from several sources
// hears their sum. Everything runs at 8000 Hz, 20-ms frames.
//
// The bridge is clocked by its sound device (PortAudio's callback or the null device's
// thread) or, in ClockSource::Manual, by whoever calls tick(). All methods are
// thread-safe; ports are called on the clocking thread only, and never after
// remove_port() has returned.
//
// With stop_clock_when_idle, an idle program costs no wake-ups: once no slot has been
// connected to any other (and no signal level read) for kIdleGraceTicks ticks, the
// device's clock pauses, and the next connect or level read resumes it. A port that
// stays connected keeps the clock running, and the grace lets a short sound end whole.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "stack/base/status.h"
#include "stack/base/worker_thread.h"
#include "stack/media/port.h"
#include "stack/media/sound_device.h"

namespace tvx::media {

using base::status_t;

enum class ClockSource {
  SoundDevice,  // PortAudio; the null device when no real device can be opened
  NullDevice,   // the null device's real-time clock thread
  Manual,       // no device and no thread: the owner calls tick()
};

struct ConferenceConfig {
  unsigned max_slots = 32;
  ClockSource clock = ClockSource::SoundDevice;
  int capture_dev = -1;  // -1: the default device
  int playback_dev = -1;
  bool ec_enabled = true;  // the echo canceller on the real sound device
  NullDeviceIo null_io{};  // what the null device captures and plays
  bool stop_clock_when_idle = false;
};

constexpr float kMaxLevel = 22.0f;
// One second of ticks with no connection before an idle bridge's clock pauses.
constexpr unsigned kIdleGraceTicks = 50;

class Conference {
 public:
  explicit Conference(ConferenceConfig config);
  ~Conference();  // stops the device's clock first
  Conference(const Conference&) = delete;
  Conference& operator=(const Conference&) = delete;

  // Puts a port in the first free slot (1 and up); kErrTooMany when the bridge is full.
  status_t add_port(std::shared_ptr<Port> port, int* slot);
  // Disconnects the slot from everything and frees it; slot 0 cannot be removed.
  status_t remove_port(int slot);

  // Audio of source goes to sink from the next tick (a paused clock resumes). 0 -> 0 is
  // the loopback test: the microphone heard in the speaker. Connecting twice is harmless.
  status_t connect(int source, int sink);
  status_t disconnect(int source, int sink);
  bool is_connected(int source, int sink) const;

  // Level factors, 1.0 leaves the audio unchanged, 0 silences it; up to kMaxLevel.
  // tx: what the bridge sends to the slot's port; rx: what it takes from it.
  // Samples that overflow are clipped.
  status_t adjust_tx_level(int slot, float level);
  status_t adjust_rx_level(int slot, float level);
  // Signal levels 0..255 of the last tick, for meters: tx the audio sent to the slot,
  // rx the audio received from it. A meter is being watched: a paused clock resumes (the
  // levels read 0 until its first tick) and runs on for the grace after the last read.
  status_t get_signal_level(int slot, unsigned* tx_level, unsigned* rx_level);

  unsigned max_slots() const { return static_cast<unsigned>(slots_.size()); }
  unsigned port_count() const;  // occupied slots, slot 0 included
  // False while an idle bridge's clock is paused.
  bool clock_running() const;

  // Sound devices (indexes in enumeration order, -1 the default). Only for
  // ClockSource::SoundDevice; a device that exists but cannot be opened leaves the bridge
  // on the null device and returns the error.
  status_t set_sound_devices(int capture_dev, int playback_dev);
  void get_sound_devices(int* capture_dev, int* playback_dev) const;
  bool on_null_device() const;

  // One 20-ms step: takes the microphone's frame for slot 0, runs every port, and writes
  // slot 0's playback (silence when nothing is connected to it). Both spans hold
  // kBridgeFrameSamples samples. The device calls this; tests call it in Manual mode.
  void tick(std::span<const int16_t> captured, std::span<int16_t> playback);

 private:
  struct Slot {
    bool used = false;
    std::shared_ptr<Port> port;  // empty for slot 0
    float tx_level = 1.0f;
    float rx_level = 1.0f;
    unsigned tx_signal = 0;
    unsigned rx_signal = 0;
    std::vector<bool> sinks;  // sinks[i]: connected to slot i
    std::array<int16_t, kBridgeFrameSamples> rx_frame{};
    bool rx_has_audio = false;
  };

  bool valid_slot(int slot) const;
  bool has_connection_locked() const;
  void open_device_locked(int capture_dev, int playback_dev, status_t* status);
  // Counts idle ticks and wakes the idle keeper when the grace is over; mutex_ held.
  void count_idle_tick_locked();
  void resume_clock();
  void keep_idle_clock(std::stop_token stop);
  void pause_clock_if_still_idle();

  const ConferenceConfig config_;

  mutable std::mutex mutex_;  // slots_; held during tick
  std::vector<Slot> slots_;
  std::vector<int32_t> mix_;
  unsigned idle_ticks_ = 0;

  mutable std::mutex device_mutex_;  // the device; never taken inside tick
  std::unique_ptr<SoundDevice> device_;
  int capture_dev_ = -1;
  int playback_dev_ = -1;
  bool clock_running_ = false;

  // The idle keeper pauses the clock: a device cannot stop itself from inside its own
  // callback. It sleeps until a tick says the grace is over.
  std::mutex keeper_mutex_;
  std::condition_variable_any keeper_wake_;
  bool pause_due_ = false;
  base::WorkerThread keeper_;
};

}  // namespace tvx::media
