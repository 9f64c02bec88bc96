#pragma once
// The RTP state of one stream: sequence numbers and timestamps of what it sends, and the
// sequence checks and reception statistics (RFC 3550 appendix A.1, A.3, A.8) of what it
// receives.
#include <cstdint>

#include "stack/media/rtp_packet.h"

namespace tvx::media {

class RtpSender {
 public:
  RtpSender(uint32_t ssrc, uint16_t first_seq);

  // The header of the next packet, stamped ts; the sequence number advances.
  RtpHeader next_header(uint8_t pt, bool marker, uint32_t ts);

  uint32_t ssrc() const { return ssrc_; }

 private:
  uint32_t ssrc_;
  uint16_t seq_;
};

struct RtpSeqResult {
  bool bad = false;      // not to be used: wrong payload type, or a jump not yet confirmed
  bool restart = false;  // the sender restarted its sequence (or changed SSRC)
  bool duplicate = false;
};

class RtpReceiver {
 public:
  // Checks one received header against the stream's payload types (event_pt -1: none).
  RtpSeqResult update(const RtpHeader& header, unsigned audio_pt, int event_pt);
  // Interarrival jitter: the packet's timestamp and its arrival in timestamp units.
  void update_jitter(uint32_t rtp_ts, uint32_t arrival_ts);

  bool started() const { return started_; }
  uint32_t ssrc() const { return ssrc_; }
  uint32_t extended_max_seq() const { return cycles_ + max_seq_; }
  uint32_t expected() const { return started_ ? extended_max_seq() - base_seq_ + 1 : 0; }
  uint32_t received() const { return received_; }
  int32_t cumulative_lost() const;
  uint32_t jitter() const { return jitter_ >> 4; }

  // Fraction lost since the previous call (8-bit fixed point), for a report block.
  uint8_t take_fraction_lost();

 private:
  void init(uint16_t seq);

  bool started_ = false;
  uint32_t ssrc_ = 0;
  uint16_t max_seq_ = 0;
  uint32_t cycles_ = 0;
  uint32_t base_seq_ = 0;
  uint32_t bad_seq_ = 0x10001;  // never a 16-bit number
  uint32_t received_ = 0;
  uint32_t expected_prior_ = 0;
  uint32_t received_prior_ = 0;
  bool have_transit_ = false;
  int32_t transit_ = 0;
  uint32_t jitter_ = 0;  // times 16
};

}  // namespace tvx::media
