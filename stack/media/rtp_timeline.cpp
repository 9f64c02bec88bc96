/*
 * Detects timestamp jumps. follow records the newest packet's sequence number, timestamp and
 * per-packet duration. check projects that record forward by a later packet's sequence distance
 * and compares the result with that packet's timestamp.
 */
#include "stack/media/rtp_timeline.h"

namespace tvx::media {
namespace {

// Sequence numbers and timestamps wrap; their differences are read as signed.
int32_t seq_ahead(uint16_t from, uint16_t to) { return static_cast<int16_t>(static_cast<uint16_t>(to - from)); }
int64_t ts_ahead(uint32_t from, uint32_t to) { return static_cast<int32_t>(to - from); }

}  // namespace

RtpTimeline::Jump RtpTimeline::check(uint16_t seq, uint32_t ts) const {
  if (!known_) return Jump::None;
  const int32_t packets = seq_ahead(seq_, seq);
  if (packets <= 0) return Jump::None;
  const int64_t expected = int64_t{packets} * duration_;
  // Three packets ahead at duration 160 should be 480 later; a timestamp 2480 ahead skews by 2000,
  // which is Ahead when max_skew_ is below that.
  const int64_t skew = ts_ahead(ts_, ts) - expected;
  if (skew > int64_t{max_skew_}) return Jump::Ahead;
  if (skew < -int64_t{max_skew_}) return Jump::Back;
  return Jump::None;
}

void RtpTimeline::follow(uint16_t seq, uint32_t ts, uint32_t duration) {
  if (known_ && seq_ahead(seq_, seq) <= 0) return;
  known_ = true;
  seq_ = seq;
  ts_ = ts;
  duration_ = duration;
}

}  // namespace tvx::media
