#pragma once
// A jitter buffer of frame slots. Slot n holds the frame stamped n * samples_per_frame; the
// buffer plays slots in order. A frame whose slot has already been played is dropped; a
// frame for a slot not yet played is stored, replacing what the slot held. A frame far
// outside the buffer's window (a timestamp jump or wrap) starts the buffer over.
//
// Prefetch is adaptive: playing starts (and restarts after running dry) once the buffer
// holds `prefetch` frames; running dry raises the prefetch, a long quiet spell lowers it,
// and a buffer that stays well above the prefetch drops a frame to cut the delay.
// Not thread-safe: the stream guards it with its lock.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tvx::media {

struct JitterBufferConfig {
  size_t max_frame_bytes = 80;
  unsigned capacity = 64;      // slots (frames) held at most
  unsigned min_prefetch = 4;   // frames
  unsigned max_prefetch = 30;  // frames
  unsigned init_prefetch = 4;  // frames
};

struct JitterBufferStats {
  uint64_t put = 0;          // frames stored
  uint64_t dropped_late = 0; // frames whose slot had been played
  uint64_t replaced = 0;     // frames stored over a frame the slot held
  uint64_t missing = 0;      // slots played without a frame (lost)
  uint64_t underflows = 0;   // times the buffer ran dry while playing
  uint64_t discarded = 0;    // frames dropped to cut the delay
};

class JitterBuffer {
 public:
  enum class Frame { Normal, Missing, Empty };

  explicit JitterBuffer(const JitterBufferConfig& config = {});

  // Stores a frame for slot; false when it was dropped (slot already played).
  bool put(uint32_t slot, std::span<const uint8_t> frame);

  // The next slot's frame. Normal: out holds it (*size bytes). Missing: the slot's frame was
  // lost. Empty: nothing to play yet (before the first frame, or while prefetching).
  Frame get(std::span<uint8_t> out, size_t* size);

  // Forgets every frame and starts over with the next put.
  void reset();

  unsigned prefetch() const { return prefetch_; }
  // Frames from the next slot to play up to the newest stored one.
  unsigned level() const;
  const JitterBufferStats& stats() const { return stats_; }

 private:
  struct Slot {
    bool filled = false;
    uint32_t number = 0;
    size_t size = 0;
  };

  uint8_t* slot_data(uint32_t number) { return data_.data() + (number % config_.capacity) * config_.max_frame_bytes; }
  Slot& slot_at(uint32_t number) { return slots_[number % config_.capacity]; }
  void adapt_after_get();

  JitterBufferConfig config_;
  std::vector<Slot> slots_;
  std::vector<uint8_t> data_;
  bool started_ = false;
  bool prefetching_ = true;
  uint32_t next_play_ = 0;
  uint32_t newest_ = 0;  // newest slot stored (valid when level() > 0)
  bool have_newest_ = false;
  unsigned prefetch_;
  // Adaptation: the lowest level seen within the current window of gets.
  unsigned window_gets_ = 0;
  unsigned window_min_level_ = ~0u;
  unsigned quiet_windows_ = 0;
  JitterBufferStats stats_;
};

}  // namespace tvx::media
