/*
 * Conference bridge that mixes 16-bit frames between slots: slot 0 is the sound device, every
 * other slot holds a port, and each slot's sinks flags say which slots hear it. A device clock
 * (PortAudio, a null device, or none when the clock is manual) calls tick once per frame, which
 * scales and meters each source and gives every used slot the clipped sum of its sources. mutex_
 * guards the slots, device_mutex_ guards the device, and code needing both takes device_mutex_
 * first. After kIdleGraceTicks ticks with nothing connected, a keeper thread pauses the clock, and
 * connect or get_signal_level resumes it.
 */
#include "stack/media/conference.h"

#include <algorithm>
#include <cmath>

#include "stack/base/log.h"
#include "stack/media/audio_level.h"

namespace tvx::media {

namespace {
constexpr const char* kSender = "conference";

// NaN and infinities fail isfinite and are rejected, as are negative levels and anything above
// kMaxLevel.
bool valid_level(float level) { return std::isfinite(level) && level >= 0.0f && level <= kMaxLevel; }

bool valid_device_index(int index, size_t device_count) {
  return index == -1 || (index >= 0 && static_cast<size_t>(index) < device_count);
}
}  // namespace

Conference::Conference(ConferenceConfig config)
    : config_(std::move(config)), slots_(std::max(config_.max_slots, 1u)), mix_(kBridgeFrameSamples) {
  // sinks[j] true means slot j hears this slot, and every row has one flag per slot.
  for (Slot& slot : slots_) slot.sinks.assign(slots_.size(), false);
  slots_[0].used = true;
  capture_dev_ = config_.capture_dev;
  playback_dev_ = config_.playback_dev;

  {
    std::lock_guard lock(device_mutex_);
    status_t status = base::kSuccess;
    // The status is not checked here, because a failed sound device has already fallen back to the
    // null device.
    open_device_locked(capture_dev_, playback_dev_, &status);
  }
  // A bridge that nobody connects pauses after the grace like any other.
  if (config_.stop_clock_when_idle && config_.clock != ClockSource::Manual) {
    keeper_.start("media-idle", [this](std::stop_token stop) { keep_idle_clock(stop); });
  }
}

Conference::~Conference() {
  // The keeper stops first so no pause runs during teardown; resetting the device under its lock
  // then ends the ticks.
  keeper_.stop();
  std::lock_guard lock(device_mutex_);
  device_.reset();
}

void Conference::open_device_locked(int capture_dev, int playback_dev, status_t* status) {
  *status = base::kSuccess;
  device_.reset();  // stopped before the next one starts; tick is not running after this
  // Manual has no device, so clock_running_ stays false and resume_clock finds nothing to start.
  clock_running_ = config_.clock != ClockSource::Manual;  // a new device clocks at once
  {
    std::lock_guard lock(mutex_);
    idle_ticks_ = 0;
  }
  FrameClock clock = [this](std::span<const int16_t> captured, std::span<int16_t> playback) {
    tick(captured, playback);
  };
  switch (config_.clock) {
    case ClockSource::Manual:
      return;
    case ClockSource::NullDevice:
      device_ = open_null_device(std::move(clock), config_.null_io);
      return;
    case ClockSource::SoundDevice:
      *status = open_portaudio_device(capture_dev, playback_dev, config_.ec_enabled, clock, &device_);
      // The null device keeps the bridge ticking, but the caller still receives the sound device's
      // error.
      if (*status != base::kSuccess) {
        base::log::write(4, kSender, "No sound device could be opened (%s); the null device clocks the bridge",
                         base::status_text(*status).c_str());
        device_ = open_null_device(std::move(clock), config_.null_io);
      }
      return;
  }
}

bool Conference::valid_slot(int slot) const {
  return slot >= 0 && static_cast<size_t>(slot) < slots_.size() && slots_[static_cast<size_t>(slot)].used;
}

status_t Conference::add_port(std::shared_ptr<Port> port, int* slot) {
  if (!port || !slot) return base::kErrInvalidArg;
  std::lock_guard lock(mutex_);
  // Slot 0 is never handed out: the first free slot from 1 is taken, and a full table returns
  // kErrTooMany.
  for (size_t i = 1; i < slots_.size(); ++i) {
    Slot& s = slots_[i];
    if (s.used) continue;
    // Resetting the slot restores the default levels and clears the previous occupant's frame and
    // flags.
    s = Slot{};
    s.used = true;
    s.port = std::move(port);
    s.sinks.assign(slots_.size(), false);
    *slot = static_cast<int>(i);
    return base::kSuccess;
  }
  return base::kErrTooMany;
}

status_t Conference::remove_port(int slot) {
  std::shared_ptr<Port> released;  // destroyed after the lock is let go
  {
    std::lock_guard lock(mutex_);
    if (slot == 0 || !valid_slot(slot)) return base::kErrInvalidArg;
    const auto index = static_cast<size_t>(slot);
    // Clears the removed slot's column in every row so that no source keeps feeding it; the reset
    // below clears its own row.
    for (Slot& s : slots_) s.sinks[index] = false;
    released = std::move(slots_[index].port);
    slots_[index] = Slot{};
    slots_[index].sinks.assign(slots_.size(), false);
  }
  return base::kSuccess;
}

status_t Conference::connect(int source, int sink) {
  {
    std::lock_guard lock(mutex_);
    if (!valid_slot(source) || !valid_slot(sink)) return base::kErrInvalidArg;
    slots_[static_cast<size_t>(source)].sinks[static_cast<size_t>(sink)] = true;
    idle_ticks_ = 0;
  }
  // Called after mutex_ is released, because resume_clock takes device_mutex_ and that lock must
  // come first.
  resume_clock();
  return base::kSuccess;
}

status_t Conference::disconnect(int source, int sink) {
  std::lock_guard lock(mutex_);
  if (!valid_slot(source) || !valid_slot(sink)) return base::kErrInvalidArg;
  auto&& connected = slots_[static_cast<size_t>(source)].sinks[static_cast<size_t>(sink)];
  // Disconnecting does not resume the clock, and removing a link that is not there reports
  // kErrNotFound.
  if (!connected) return base::kErrNotFound;
  connected = false;
  return base::kSuccess;
}

bool Conference::is_connected(int source, int sink) const {
  std::lock_guard lock(mutex_);
  return valid_slot(source) && valid_slot(sink) &&
         slots_[static_cast<size_t>(source)].sinks[static_cast<size_t>(sink)];
}

status_t Conference::adjust_tx_level(int slot, float level) {
  std::lock_guard lock(mutex_);
  if (!valid_slot(slot) || !valid_level(level)) return base::kErrInvalidArg;
  slots_[static_cast<size_t>(slot)].tx_level = level;
  return base::kSuccess;
}

status_t Conference::adjust_rx_level(int slot, float level) {
  std::lock_guard lock(mutex_);
  if (!valid_slot(slot) || !valid_level(level)) return base::kErrInvalidArg;
  slots_[static_cast<size_t>(slot)].rx_level = level;
  return base::kSuccess;
}

status_t Conference::get_signal_level(int slot, unsigned* tx_level, unsigned* rx_level) {
  {
    std::lock_guard lock(mutex_);
    if (!valid_slot(slot)) return base::kErrInvalidArg;
    const Slot& s = slots_[static_cast<size_t>(slot)];
    if (tx_level) *tx_level = s.tx_signal;
    if (rx_level) *rx_level = s.rx_signal;
    // Reading the meters counts as activity, so a display that polls them keeps the clock running
    // or restarts it.
    idle_ticks_ = 0;
  }
  resume_clock();
  return base::kSuccess;
}

unsigned Conference::port_count() const {
  std::lock_guard lock(mutex_);
  return static_cast<unsigned>(std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.used; }));
}

status_t Conference::set_sound_devices(int capture_dev, int playback_dev) {
  // Indices are checked against the current device list; -1 is also accepted.
  const size_t device_count = enumerate_sound_devices().size();
  if (!valid_device_index(capture_dev, device_count) || !valid_device_index(playback_dev, device_count)) {
    return base::kMediaErrSoundDeviceNotFound;
  }
  std::lock_guard lock(device_mutex_);
  capture_dev_ = capture_dev;
  playback_dev_ = playback_dev;
  if (config_.clock != ClockSource::SoundDevice) return base::kSuccess;
  status_t status = base::kSuccess;
  open_device_locked(capture_dev, playback_dev, &status);
  return status;
}

void Conference::get_sound_devices(int* capture_dev, int* playback_dev) const {
  std::lock_guard lock(device_mutex_);
  if (capture_dev) *capture_dev = capture_dev_;
  if (playback_dev) *playback_dev = playback_dev_;
}

bool Conference::on_null_device() const {
  std::lock_guard lock(device_mutex_);
  return device_ && device_->is_null();
}

bool Conference::clock_running() const {
  std::lock_guard lock(device_mutex_);
  return clock_running_;
}

bool Conference::has_connection_locked() const {
  for (const Slot& s : slots_) {
    if (s.used && std::find(s.sinks.begin(), s.sinks.end(), true) != s.sinks.end()) return true;
  }
  return false;
}

void Conference::count_idle_tick_locked() {
  if (!config_.stop_clock_when_idle) return;
  if (has_connection_locked()) {
    idle_ticks_ = 0;
    return;
  }
  // Wakes the keeper once per idle spell: with a grace of N, ticks 1..N-1 just count, the Nth
  // reaches N and wakes the keeper, and later ticks stop at the first test without counting
  // further.
  if (idle_ticks_ >= kIdleGraceTicks || ++idle_ticks_ < kIdleGraceTicks) return;
  {
    // keeper_mutex_ is taken inside mutex_ here, and the keeper never holds it while pausing, so
    // no lock cycle forms.
    std::lock_guard lock(keeper_mutex_);
    pause_due_ = true;
  }
  keeper_wake_.notify_one();
}

void Conference::resume_clock() {
  if (!config_.stop_clock_when_idle) return;
  std::lock_guard lock(device_mutex_);
  if (clock_running_ || !device_) return;
  device_->start_clock();
  clock_running_ = true;
}

void Conference::keep_idle_clock(std::stop_token stop) {
  std::unique_lock lock(keeper_mutex_);
  // The wait returns false once a stop is requested, and the predicate also absorbs spurious
  // wake-ups.
  while (keeper_wake_.wait(lock, stop, [this] { return pause_due_; })) {
    pause_due_ = false;
    lock.unlock();
    pause_clock_if_still_idle();
    lock.lock();
  }
}

void Conference::pause_clock_if_still_idle() {
  // Holding device_mutex_ keeps the device from being replaced or resumed between the check and
  // stop_clock.
  std::lock_guard device_lock(device_mutex_);
  if (!clock_running_ || !device_) return;
  {
    std::lock_guard lock(mutex_);
    // A connect or a level read since the tick that woke us.
    if (idle_ticks_ < kIdleGraceTicks) return;
  }
  // mutex_ is not held here, so a tick already in progress can still take it while the clock
  // stops.
  device_->stop_clock();
  clock_running_ = false;
  // Meters read silence, not the last tick before the pause.
  std::lock_guard lock(mutex_);
  for (Slot& s : slots_) {
    s.tx_signal = 0;
    s.rx_signal = 0;
  }
}

void Conference::tick(std::span<const int16_t> captured, std::span<int16_t> playback) {
  std::lock_guard lock(mutex_);
  count_idle_tick_locked();

  // Take every source's frame once: the microphone always (its meter runs even when
  // nothing listens), other ports only when some slot listens to them.
  for (size_t i = 0; i < slots_.size(); ++i) {
    Slot& s = slots_[i];
    s.rx_has_audio = false;
    s.rx_signal = 0;
    if (!s.used) continue;
    if (i == 0) {
      // A short capture is padded with silence to a full bridge frame.
      const size_t n = std::min(captured.size(), s.rx_frame.size());
      std::copy_n(captured.begin(), n, s.rx_frame.begin());
      std::fill(s.rx_frame.begin() + static_cast<std::ptrdiff_t>(n), s.rx_frame.end(), int16_t{0});
      s.rx_has_audio = true;
    } else if (std::find(s.sinks.begin(), s.sinks.end(), true) != s.sinks.end()) {
      // When get_frame returns false, the port counts as silent for this tick.
      s.rx_has_audio = s.port->get_frame(s.rx_frame);
    }
    if (!s.rx_has_audio) continue;
    // rx_level is applied before metering, so rx_signal shows the scaled audio.
    apply_level(s.rx_frame, s.rx_level);
    s.rx_signal = signal_level(s.rx_frame);
  }

  // Give every port the sum of its sources.
  std::array<int16_t, kBridgeFrameSamples> out{};
  for (size_t sink = 0; sink < slots_.size(); ++sink) {
    Slot& target = slots_[sink];
    target.tx_signal = 0;
    if (!target.used) continue;
    // 32-bit sums let several loud sources add up without wrapping; clipping happens once, in
    // scale_mix.
    std::fill(mix_.begin(), mix_.end(), 0);
    bool has_audio = false;
    for (const Slot& source : slots_) {
      if (!source.used || !source.rx_has_audio || !source.sinks[sink]) continue;
      for (size_t k = 0; k < kBridgeFrameSamples; ++k) mix_[k] += source.rx_frame[k];
      has_audio = true;
    }
    if (has_audio) {
      scale_mix(mix_, target.tx_level, out);
      target.tx_signal = signal_level(out);
    }
    if (sink == 0) {
      if (has_audio) {
        std::copy_n(out.begin(), std::min(out.size(), playback.size()), playback.begin());
        if (playback.size() > out.size()) std::fill(playback.begin() + out.size(), playback.end(), int16_t{0});
      } else {
        std::fill(playback.begin(), playback.end(), int16_t{0});
      }
    } else {
      // A port with no audio this tick receives an empty span rather than a silent frame.
      target.port->put_frame(has_audio ? std::span<const int16_t>(out) : std::span<const int16_t>());
    }
  }
}

}  // namespace tvx::media
