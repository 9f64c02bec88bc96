#pragma once
// RTCP (RFC 3550 section 6): the compound report a stream sends every few seconds (a
// sender report while it sends, else a receiver report, then SDES with its CNAME) and the
// parts of received reports it keeps.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tvx::media {

struct RtcpSenderInfo {
  uint32_t ssrc = 0;
  bool has_sent = false;  // a sender report instead of a receiver report
  uint64_t ntp = 0;       // NTP timestamp of now
  uint32_t rtp_ts = 0;    // RTP timestamp of now
  uint32_t packets = 0;
  uint32_t octets = 0;
};

struct RtcpReportBlock {
  uint32_t ssrc = 0;  // the source reported on
  uint8_t fraction_lost = 0;
  int32_t cumulative_lost = 0;
  uint32_t extended_max_seq = 0;
  uint32_t jitter = 0;
  uint32_t lsr = 0;   // middle 32 bits of the last SR's NTP timestamp
  uint32_t dlsr = 0;  // delay since that SR, 1/65536 s
};

// Builds a compound packet: SR or RR (with the report block when there is one), then SDES
// with the CNAME.
std::vector<uint8_t> rtcp_build(const RtcpSenderInfo& sender, const RtcpReportBlock* block, const std::string& cname);

// What a received compound packet told us.
struct RtcpReceived {
  bool has_sr = false;
  uint32_t sr_ssrc = 0;
  uint32_t lsr = 0;  // middle 32 bits of the SR's NTP timestamp
  bool has_block = false;
  RtcpReportBlock block;  // the first report block
};

// Parses a compound packet; false when it is not valid RTCP.
bool rtcp_parse(std::span<const uint8_t> packet, RtcpReceived* out);

// The NTP timestamp (seconds since 1900 in the high 32 bits) of a wall-clock time.
uint64_t ntp_from_system_time(std::chrono::system_clock::time_point time);

}  // namespace tvx::media
