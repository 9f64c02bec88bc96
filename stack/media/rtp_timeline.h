#pragma once
// Where one sender's timestamps should be, judged from its packets in sequence order. A
// media server or PBX that switches sources without a new SSRC keeps counting sequence
// numbers but jumps to another timestamp; the stream then starts its jitter buffer over
// on the new timeline instead of waiting (or dropping frames) for the jump's length.
#include <cstdint>

namespace tvx::media {

class RtpTimeline {
 public:
  // max_skew: how far (in timestamp units) a timestamp may stray from where the sequence
  // numbers put it before it counts as a jump.
  explicit RtpTimeline(uint32_t max_skew) : max_skew_(max_skew) {}

  enum class Jump { None, Back, Ahead };
  // Whether a packet ahead in sequence carries a timestamp far from where the packets
  // before it put it, and which way. Late and repeated packets never count: the jitter
  // buffer sorts them out.
  Jump check(uint16_t seq, uint32_t ts) const;
  // A packet taken in: the next ones are expected `duration` timestamp units after it for
  // each sequence number. A packet behind the last one followed changes nothing.
  void follow(uint16_t seq, uint32_t ts, uint32_t duration);
  // Starts over: the next packet followed sets the timeline (a new sender, or packets such
  // as telephone events whose timestamps follow other rules).
  void forget() { known_ = false; }

 private:
  uint32_t max_skew_;
  bool known_ = false;
  uint16_t seq_ = 0;
  uint32_t ts_ = 0;
  uint32_t duration_ = 0;
};

}  // namespace tvx::media
