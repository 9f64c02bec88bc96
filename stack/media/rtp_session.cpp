/*
 * Stamps outgoing RTP headers and checks incoming ones. RtpSender numbers headers from a counter
 * that wraps at 16 bits. RtpReceiver::update validates each sequence number, counts wraps in
 * cycles_ and counts each packet it accepts. cumulative_lost and take_fraction_lost derive loss
 * from those counts, and update_jitter keeps a smoothed interarrival jitter scaled by 16.
 */
#include "stack/media/rtp_session.h"

namespace tvx::media {
namespace {

constexpr uint16_t kMaxDropout = 3000;
constexpr uint16_t kMaxMisorder = 100;
constexpr uint32_t kSeqMod = 1u << 16;

}  // namespace

RtpSender::RtpSender(uint32_t ssrc, uint16_t first_seq) : ssrc_(ssrc), seq_(first_seq) {}

RtpHeader RtpSender::next_header(uint8_t pt, bool marker, uint32_t ts) {
  RtpHeader h;
  h.pt = pt;
  h.marker = marker;
  h.seq = seq_++;
  h.ts = ts;
  h.ssrc = ssrc_;
  return h;
}

void RtpReceiver::init(uint16_t seq) {
  base_seq_ = seq;
  max_seq_ = seq;
  // 0x10001 never equals a 16-bit sequence number, so no big jump is confirmed until one has been
  // recorded.
  bad_seq_ = 0x10001;
  cycles_ = 0;
  received_ = 0;
  expected_prior_ = 0;
  received_prior_ = 0;
  have_transit_ = false;
  jitter_ = 0;
}

RtpSeqResult RtpReceiver::update(const RtpHeader& header, unsigned audio_pt, int event_pt) {
  RtpSeqResult result;
  if (header.pt != audio_pt && static_cast<int>(header.pt) != event_pt) {
    result.bad = true;
    return result;
  }
  // A first packet or a new SSRC restarts the statistics; restart is reported only when a stream
  // was already running.
  if (!started_ || header.ssrc != ssrc_) {
    result.restart = started_;
    started_ = true;
    ssrc_ = header.ssrc;
    init(header.seq);
    ++received_;
    return result;
  }
  // The difference is taken modulo 2^16: max_seq_ 65535 and seq 2 give 3, an in-order step across
  // the wrap that adds a cycle.
  const uint16_t udelta = static_cast<uint16_t>(header.seq - max_seq_);
  if (udelta == 0) {
    result.duplicate = true;
  } else if (udelta < kMaxDropout) {
    if (header.seq < max_seq_) cycles_ += kSeqMod;
    max_seq_ = header.seq;
  } else if (udelta <= kSeqMod - kMaxMisorder) {
    // A big jump: a restarted sender when the next packet follows it.
    if (header.seq == bad_seq_) {
      init(header.seq);
      result.restart = true;
    } else {
      // Remembers the number that would confirm the jump; the mask turns 65535 + 1 into 0.
      bad_seq_ = (header.seq + 1u) & (kSeqMod - 1);
      result.bad = true;
      return result;
    }
  }
  // Otherwise an old packet arriving late: counted, the jitter buffer sorts it out.
  ++received_;
  return result;
}

void RtpReceiver::update_jitter(uint32_t rtp_ts, uint32_t arrival_ts) {
  const int32_t transit = static_cast<int32_t>(arrival_ts - rtp_ts);
  if (have_transit_) {
    // Both transits count modulo 2^32, so their difference does too: the magnitude of the
    // wrapped difference, never a signed overflow.
    const uint32_t change = static_cast<uint32_t>(transit) - static_cast<uint32_t>(transit_);
    const uint32_t d = change > 0x7FFFFFFFu ? 0u - change : change;
    // Smoothing by 1/16 in fixed point: jitter_ 160 and d 20 give 160 + 20 - 10 = 170.
    jitter_ += d - ((jitter_ + 8) >> 4);
  }
  transit_ = transit;
  have_transit_ = true;
}

int32_t RtpReceiver::cumulative_lost() const {
  const int64_t lost = int64_t{expected()} - received_;
  // Clamped to a signed 24-bit range; duplicates are counted as received, so the result can be
  // negative.
  if (lost > 0x7FFFFF) return 0x7FFFFF;
  if (lost < -0x800000) return -0x800000;
  return static_cast<int32_t>(lost);
}

uint8_t RtpReceiver::take_fraction_lost() {
  const uint32_t expected_now = expected();
  const uint32_t expected_interval = expected_now - expected_prior_;
  const uint32_t received_interval = received_ - received_prior_;
  expected_prior_ = expected_now;
  received_prior_ = received_;
  if (expected_interval == 0 || expected_interval <= received_interval) return 0;
  const uint32_t lost_interval = expected_interval - received_interval;
  // Lost over expected, times 256: 1 lost out of 4 expected gives 64.
  return static_cast<uint8_t>((lost_interval << 8) / expected_interval);
}

}  // namespace tvx::media
