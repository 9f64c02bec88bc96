/*
 * Builds and parses RTCP compound packets in network byte order. rtcp_build writes an SR with
 * sender info, or an RR, with at most one report block. It then writes an SDES chunk holding the
 * CNAME, and fixes each length field once its packet is complete. rtcp_parse walks the packets one
 * length field at a time. It keeps the SSRC and middle NTP bits of the last SR, and the first
 * report block found in any SR or RR.
 */
#include "stack/media/rtcp.h"

#include <algorithm>

namespace tvx::media {
namespace {

constexpr uint8_t kPtSr = 200;
constexpr uint8_t kPtRr = 201;
constexpr uint8_t kPtSdes = 202;
constexpr uint8_t kSdesCname = 1;
constexpr uint64_t kNtpUnixOffset = 2208988800ull;  // seconds from 1900 to 1970

void put32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

uint32_t get32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

// Writes the length field (32-bit words minus one) of the packet that starts at start.
void finish_length(std::vector<uint8_t>& out, size_t start) {
  // Example: an RR with one block is 8 + 24 = 32 bytes, so 32/4 - 1 = 7 goes in bytes 2..3.
  const size_t words = (out.size() - start) / 4 - 1;
  out[start + 2] = static_cast<uint8_t>(words >> 8);
  out[start + 3] = static_cast<uint8_t>(words);
}

void put_block(std::vector<uint8_t>& out, const RtcpReportBlock& b) {
  put32(out, b.ssrc);
  // Only the low 24 bits of the lost count fit; a negative count keeps its two's-complement low
  // bits.
  put32(out, uint32_t{b.fraction_lost} << 24 | (static_cast<uint32_t>(b.cumulative_lost) & 0xFFFFFF));
  put32(out, b.extended_max_seq);
  put32(out, b.jitter);
  put32(out, b.lsr);
  put32(out, b.dlsr);
}

}  // namespace

std::vector<uint8_t> rtcp_build(const RtcpSenderInfo& sender, const RtcpReportBlock* block, const std::string& cname) {
  std::vector<uint8_t> out;
  out.reserve(128);
  const size_t start = out.size();
  // Version 2 sits in the top bits; the low five bits are the report count, 1 or 0.
  out.push_back(static_cast<uint8_t>(0x80 | (block ? 1 : 0)));
  out.push_back(sender.has_sent ? kPtSr : kPtRr);
  out.push_back(0);
  out.push_back(0);
  put32(out, sender.ssrc);
  if (sender.has_sent) {
    put32(out, static_cast<uint32_t>(sender.ntp >> 32));
    put32(out, static_cast<uint32_t>(sender.ntp));
    put32(out, sender.rtp_ts);
    put32(out, sender.packets);
    put32(out, sender.octets);
  }
  if (block) put_block(out, *block);
  finish_length(out, start);

  const size_t sdes = out.size();
  // The item's length byte caps the CNAME at 255 bytes; longer names are cut.
  const size_t name_len = std::min<size_t>(cname.size(), 255);
  out.push_back(0x81);  // one chunk
  out.push_back(kPtSdes);
  out.push_back(0);
  out.push_back(0);
  put32(out, sender.ssrc);
  out.push_back(kSdesCname);
  out.push_back(static_cast<uint8_t>(name_len));
  out.insert(out.end(), cname.begin(), cname.begin() + static_cast<std::ptrdiff_t>(name_len));
  // The item list ends with a zero byte, padded to a 32-bit boundary.
  do {
    // At least one zero always follows the name, because the do-while runs once even when the data
    // is already aligned.
    out.push_back(0);
  } while (out.size() % 4 != 0);
  finish_length(out, sdes);
  return out;
}

bool rtcp_parse(std::span<const uint8_t> packet, RtcpReceived* out) {
  *out = RtcpReceived{};
  size_t pos = 0;
  bool any = false;
  while (pos + 4 <= packet.size()) {
    const uint8_t* p = packet.data() + pos;
    if ((p[0] & 0xC0) != 0x80) return false;
    // The length field counts 32-bit words minus one, so 1 gives 8 bytes; a zero length still
    // advances 4 bytes, so the loop always ends.
    const size_t length = (size_t{p[2]} << 8 | p[3]) * 4 + 4;
    if (pos + length > packet.size()) return false;
    const unsigned count = p[0] & 0x1F;
    const uint8_t pt = p[1];
    size_t blocks_at = 0;
    if (pt == kPtSr && length >= 28) {
      out->has_sr = true;
      out->sr_ssrc = get32(p + 4);
      out->lsr = get32(p + 10);  // middle 32 bits of the 64-bit NTP timestamp at p + 8
      blocks_at = 28;
    } else if (pt == kPtRr && length >= 8) {
      blocks_at = 8;
    }
    if (blocks_at != 0 && count > 0 && !out->has_block && blocks_at + 24 <= length) {
      const uint8_t* b = p + blocks_at;
      out->has_block = true;
      out->block.ssrc = get32(b);
      out->block.fraction_lost = b[4];
      uint32_t lost = get32(b + 4) & 0xFFFFFF;
      if (lost & 0x800000) lost |= 0xFF000000;  // sign-extend the 24-bit count
      out->block.cumulative_lost = static_cast<int32_t>(lost);
      out->block.extended_max_seq = get32(b + 8);
      out->block.jitter = get32(b + 12);
      out->block.lsr = get32(b + 16);
      out->block.dlsr = get32(b + 20);
    }
    any = true;
    pos += length;
  }
  // Trailing bytes shorter than a packet header, or an empty packet, make the whole packet
  // invalid.
  return any && pos == packet.size();
}

uint64_t ntp_from_system_time(std::chrono::system_clock::time_point time) {
  const auto since_epoch = time.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since_epoch - seconds);
  const uint64_t ntp_seconds = static_cast<uint64_t>(seconds.count()) + kNtpUnixOffset;
  // Scales microseconds to units of 2^-32 s: 500000 us gives 2^31.
  const uint64_t fraction = (static_cast<uint64_t>(micros.count()) << 32) / 1000000u;
  return ntp_seconds << 32 | fraction;
}

}  // namespace tvx::media
