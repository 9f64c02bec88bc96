#include "stack/media/jitter_buffer.h"

#include <algorithm>
#include <cstring>

namespace tvx::media {
namespace {

constexpr unsigned kWindowGets = 100;     // one adaptation window: 100 frames (1 s of 10-ms frames)
constexpr unsigned kQuietWindows = 10;    // windows without running dry before the prefetch shrinks
constexpr unsigned kUnderflowGrowth = 2;  // frames added to the prefetch when running dry
constexpr unsigned kSurplus = 3;          // frames above the prefetch that count as too much delay
constexpr int32_t kMaxLateSlots = 1000;   // older than this is a jump, not a late frame

int32_t distance(uint32_t from, uint32_t to) { return static_cast<int32_t>(to - from); }

}  // namespace

JitterBuffer::JitterBuffer(const JitterBufferConfig& config)
    : config_(config),
      slots_(config.capacity),
      data_(size_t{config.capacity} * config.max_frame_bytes),
      prefetch_(std::clamp(config.init_prefetch, config.min_prefetch, config.max_prefetch)) {}

void JitterBuffer::reset() {
  std::fill(slots_.begin(), slots_.end(), Slot{});
  started_ = false;
  prefetching_ = true;
  have_newest_ = false;
  window_gets_ = 0;
  window_min_level_ = ~0u;
}

unsigned JitterBuffer::level() const {
  if (!started_ || !have_newest_) return 0;
  const int32_t d = distance(next_play_, newest_);
  return d < 0 ? 0 : static_cast<unsigned>(d) + 1;
}

bool JitterBuffer::put(uint32_t slot, std::span<const uint8_t> frame) {
  if (!started_) {
    started_ = true;
    prefetching_ = true;
    next_play_ = slot;
  }
  const int32_t ahead = distance(next_play_, slot);
  if (ahead < 0 && ahead >= -kMaxLateSlots) {
    ++stats_.dropped_late;
    return false;
  }
  if (ahead < 0 || static_cast<uint32_t>(ahead) >= config_.capacity) {
    // Far beyond what the buffer holds, or far behind what it played (the timestamp
    // wrapped or the sender jumped): start over from this frame.
    reset();
    started_ = true;
    next_play_ = slot;
  }
  Slot& s = slot_at(slot);
  if (s.filled && s.number == slot) ++stats_.replaced;
  s.filled = true;
  s.number = slot;
  s.size = std::min(frame.size(), config_.max_frame_bytes);
  std::memcpy(slot_data(slot), frame.data(), s.size);
  if (!have_newest_ || distance(newest_, slot) > 0 || distance(next_play_, newest_) < 0) {
    newest_ = slot;
    have_newest_ = true;
  }
  ++stats_.put;
  return true;
}

JitterBuffer::Frame JitterBuffer::get(std::span<uint8_t> out, size_t* size) {
  *size = 0;
  if (!started_) return Frame::Empty;
  const unsigned available = level();
  if (prefetching_) {
    if (available < prefetch_) return Frame::Empty;
    prefetching_ = false;
  }
  if (available == 0) {
    // Ran dry: wait for more than before.
    ++stats_.underflows;
    prefetching_ = true;
    prefetch_ = std::min(prefetch_ + kUnderflowGrowth, config_.max_prefetch);
    quiet_windows_ = 0;
    return Frame::Empty;
  }
  window_min_level_ = std::min(window_min_level_, available);

  Slot& s = slot_at(next_play_);
  Frame result = Frame::Missing;
  if (s.filled && s.number == next_play_) {
    *size = std::min(s.size, out.size());
    std::memcpy(out.data(), slot_data(next_play_), *size);
    result = Frame::Normal;
  } else {
    ++stats_.missing;
  }
  s.filled = false;
  ++next_play_;
  adapt_after_get();
  return result;
}

void JitterBuffer::adapt_after_get() {
  if (++window_gets_ < kWindowGets) return;
  if (window_min_level_ != ~0u && window_min_level_ > prefetch_ + kSurplus) {
    // Always more buffered than needed in this window: drop the oldest frame.
    slot_at(next_play_).filled = false;
    ++next_play_;
    ++stats_.discarded;
  }
  if (++quiet_windows_ >= kQuietWindows && prefetch_ > config_.min_prefetch) {
    --prefetch_;
    quiet_windows_ = 0;
  }
  window_gets_ = 0;
  window_min_level_ = ~0u;
}

}  // namespace tvx::media
