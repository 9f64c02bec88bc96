// RTP sequence checks and reception statistics, and RTCP reports built and parsed.
#include <gtest/gtest.h>

#include <chrono>

#include "stack/media/rtcp.h"
#include "stack/media/rtp_session.h"

namespace tvx::media {
namespace {

// Sets only sequence, payload type and SSRC; every other field keeps its default.
RtpHeader header(uint16_t seq, uint8_t pt = 0, uint32_t ssrc = 7) {
  RtpHeader h;
  h.seq = seq;
  h.pt = pt;
  h.ssrc = ssrc;
  return h;
}

TEST(RtpReceiver, CountsLossAcrossTheSequenceWrap) {
  RtpReceiver r;
  for (uint16_t seq : {uint16_t{65533}, uint16_t{65534}, uint16_t{1}, uint16_t{2}}) {
    // The last two arguments act as the expected payload type and the telephone-event type, as the
    // foreign-type test shows.
    const RtpSeqResult res = r.update(header(seq), 0, 101);
    EXPECT_FALSE(res.bad);
    EXPECT_FALSE(res.restart);
  }
  // Passing 65535 counts a cycle, so sequence 2 extends to 65536 + 2 = 65538.
  EXPECT_EQ(r.extended_max_seq(), 65536u + 2);
  // Expected is 65538 - 65533 + 1 = 6; sequences 65535 and 0 never came, so two are lost.
  EXPECT_EQ(r.expected(), 6u);
  EXPECT_EQ(r.received(), 4u);
  EXPECT_EQ(r.cumulative_lost(), 2);
  // Two lost of six expected, as a fraction of 256: 512 / 6 = 85.
  EXPECT_EQ(r.take_fraction_lost(), 2 * 256 / 6);
  EXPECT_EQ(r.take_fraction_lost(), 0);  // nothing new since
}

TEST(RtpReceiver, JitterFollowsTransitChangesAcrossTheWrap) {
  RtpReceiver r;
  r.update_jitter(1000, 1000);
  // The two transits are 0 and 160 whichever way they are taken, so the difference is 160.
  r.update_jitter(1160, 1320);  // 160 later than the last transit
  EXPECT_EQ(r.jitter(), 10u);   // 160 / 16
  // Transits either side of the signed 32-bit limit differ by 32 (a sender's timestamp
  // far from our clock); that is all the jitter sees.
  RtpReceiver w;
  // 0x80000010 - 0x7FFFFFF0 is 0x20 = 32 modulo 2^32, even though the values sit on either side of
  // the signed limit.
  w.update_jitter(0, 0x7FFFFFF0u);
  w.update_jitter(0, 0x80000010u);
  EXPECT_EQ(w.jitter(), 2u);
  w.update_jitter(0, 0x7FFFFFF0u);
  EXPECT_EQ(w.jitter(), 3u);  // 2 + (32 - 2) / 16, rounded
}

TEST(RtpReceiver, ForeignPayloadTypeIsBadEventTypeIsNot) {
  RtpReceiver r;
  // Payload type 8 is neither the stream's type 0 nor the event type 101.
  EXPECT_TRUE(r.update(header(1, 8), 0, 101).bad);
  EXPECT_FALSE(r.update(header(1, 101), 0, 101).bad);
  EXPECT_FALSE(r.update(header(2, 0), 0, 101).bad);
  // With no event type (-1), 101 is foreign too.
  EXPECT_TRUE(r.update(header(3, 101), 0, -1).bad);
}

TEST(RtpReceiver, BigJumpIsConfirmedByTheNextPacket) {
  RtpReceiver r;
  r.update(header(100), 0, -1);
  r.update(header(101), 0, -1);
  // A jump of about 29900 is refused at first.
  EXPECT_TRUE(r.update(header(30000), 0, -1).bad);
  const RtpSeqResult next = r.update(header(30001), 0, -1);
  // 30001 follows the refused packet, so the receiver starts over from it.
  EXPECT_FALSE(next.bad);
  EXPECT_TRUE(next.restart);
  EXPECT_FALSE(r.update(header(30002), 0, -1).restart);
}

TEST(RtpReceiver, LateAndDuplicatePacketsAreKept) {
  RtpReceiver r;
  r.update(header(10), 0, -1);
  r.update(header(12), 0, -1);
  EXPECT_FALSE(r.update(header(11), 0, -1).bad);  // misordered
  // 12 arrives a second time and is flagged as a duplicate.
  EXPECT_TRUE(r.update(header(12), 0, -1).duplicate);
  // The late 11 does not move the highest sequence.
  EXPECT_EQ(r.extended_max_seq(), 12u);
}

TEST(RtpReceiver, NewSsrcRestarts) {
  RtpReceiver r;
  EXPECT_FALSE(r.update(header(5, 0, 1), 0, -1).restart);
  // A new SSRC restarts whatever the sequence; counting begins again with one packet expected.
  EXPECT_TRUE(r.update(header(9000, 0, 2), 0, -1).restart);
  EXPECT_EQ(r.ssrc(), 2u);
  EXPECT_EQ(r.expected(), 1u);
}

TEST(Rtcp, SenderReportWithBlockAndCnameRoundTrips) {
  RtcpSenderInfo info;
  info.ssrc = 0xA1B2C3D4;
  info.has_sent = true;
  info.ntp = 0x0102030405060708ull;
  info.rtp_ts = 160000;
  info.packets = 50;
  info.octets = 1000;
  RtcpReportBlock block;
  block.ssrc = 0x11111111;
  block.fraction_lost = 25;
  block.cumulative_lost = -3;
  block.extended_max_seq = 70000;
  block.jitter = 12;
  // SR with one report block, followed by the CNAME item.
  const auto packet = rtcp_build(info, &block, "abcdef");
  ASSERT_EQ(packet.size() % 4, 0u);
  EXPECT_EQ(packet[1], 200);  // SR first
  // 0x81 is version 2 with a report count of 1.
  EXPECT_EQ(packet[0], 0x81);  // one report block
  RtcpReceived parsed;
  ASSERT_TRUE(rtcp_parse(packet, &parsed));
  EXPECT_TRUE(parsed.has_sr);
  EXPECT_EQ(parsed.sr_ssrc, 0xA1B2C3D4u);
  // Last SR is the middle 32 bits of the 64-bit NTP time: 0x0102030405060708 gives 0x03040506.
  EXPECT_EQ(parsed.lsr, 0x03040506u);
  ASSERT_TRUE(parsed.has_block);
  EXPECT_EQ(parsed.block.ssrc, 0x11111111u);
  EXPECT_EQ(parsed.block.fraction_lost, 25);
  EXPECT_EQ(parsed.block.cumulative_lost, -3);
  EXPECT_EQ(parsed.block.extended_max_seq, 70000u);
  EXPECT_EQ(parsed.block.jitter, 12u);
}

TEST(Rtcp, ReceiverReportBeforeAnythingWasSent) {
  RtcpSenderInfo info;
  info.ssrc = 5;
  // has_sent is left false, so a receiver report with count 0 and no block is built.
  const auto packet = rtcp_build(info, nullptr, "x");
  EXPECT_EQ(packet[1], 201);
  EXPECT_EQ(packet[0], 0x80);
  RtcpReceived parsed;
  ASSERT_TRUE(rtcp_parse(packet, &parsed));
  EXPECT_FALSE(parsed.has_sr);
  EXPECT_FALSE(parsed.has_block);
}

TEST(Rtcp, MalformedPacketsAreRefused) {
  RtcpSenderInfo info;
  auto packet = rtcp_build(info, nullptr, "cname");
  RtcpReceived parsed;
  auto cut = packet;
  cut.pop_back();
  EXPECT_FALSE(rtcp_parse(cut, &parsed));
  // 0x40 puts 1 in the version bits.
  packet[0] = 0x40;  // version 1
  EXPECT_FALSE(rtcp_parse(packet, &parsed));
  EXPECT_FALSE(rtcp_parse({}, &parsed));
}

TEST(Rtcp, NtpTimestampOfTheUnixEpoch) {
  // 2208988800 seconds lie between 1900 and 1970; NTP keeps the seconds in the upper 32 bits.
  EXPECT_EQ(ntp_from_system_time(std::chrono::system_clock::time_point{}), 2208988800ull << 32);
}

}  // namespace
}  // namespace tvx::media
