// The wire form of payload type 104: the block writer's output for a sequence of encoded
// payloads, and the history it leaves behind.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "media/red_writer.h"

namespace tvx::red {
namespace {

using Bytes = std::vector<uint8_t>;

// The payload sits at offset 12, after the RTP header, which leaves 295 bytes for it.
constexpr size_t kPacketBuffer = 307;  // what the stream allocates for "red"

Bytes pattern(size_t n, uint8_t first) {
  Bytes b(n);
  std::iota(b.begin(), b.end(), first);
  return b;
}

Bytes zeros(size_t n) { return Bytes(n, 0); }

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The five bytes the writer puts ahead of each wrapped payload. Every expected pt-104 packet is
// this header, then a 20-byte block for the previous payload, then the current payload.
const Bytes kHeader = {0x92, 0x02, 0x80, 0x14, 0x12};

// The writer keeps its history in namespace-level state, so every case starts from zeros; without
// this, one case's payloads would show up in the next case's block.
void reset_history() {
  red_prev_payload.fill(0);
  red_prev_len = 0;
  red_block_buf.fill(0);
}

// One payload handed to the writer and the RTP payload expected on the wire (empty: no
// packet is sent).
struct Step {
  // Handed to red_write_block. The encoded bytes are placed at offset 12, and wire is compared
  // with the bytes from offset 12 onward.
  unsigned pt;
  Bytes encoded;
  Bytes wire;
};

struct WireCase {
  std::string name;
  std::vector<Step> steps;
  // The red_prev_len the writer should leave after the last step.
  int32_t prev_len_after;
};

// Byte runs with distinct values, so any misplaced or mixed-up byte shows in a comparison.
Bytes A = pattern(20, 0x10);
Bytes B = pattern(20, 0x40);
Bytes C = pattern(20, 0x80);
Bytes silence10 = pattern(10, 0xA0);
Bytes long30 = pattern(30, 0xC0);

// For pt 104, a packet holds the header, the previous payload zero-filled or cut to 20 bytes, and
// then the payload. For example, silence10 followed by A gives 5 + 10 + 10 zeros + 20 = 45 bytes.
// An empty payload gives length 0, and the next packet carries a zero block. Other payload types
// pass through unchanged and leave the history alone.
std::vector<WireCase> wire_cases() {
  return {
      {"FirstPacketCarriesZeroBlock", {{104, A, concat({kHeader, zeros(20), A})}}, 20},
      {"SecondPacketCarriesFirstPayload", {{104, A, concat({kHeader, zeros(20), A})}, {104, B, concat({kHeader, A, B})}},
       20},
      {"ZeroSampleFrameIsWrappedToo",
       {{104, A, concat({kHeader, zeros(20), A})}, {104, silence10, concat({kHeader, A, silence10})}},
       10},
      {"ShortPreviousPayloadIsZeroFilled",
       {{104, silence10, concat({kHeader, zeros(20), silence10})},
        {104, A, concat({kHeader, silence10, zeros(10), A})}},
       20},
      {"LongPreviousPayloadIsCutTo20",
       {{104, long30, concat({kHeader, zeros(20), long30})},
        {104, A, concat({kHeader, Bytes(long30.begin(), long30.begin() + 20), A})}},
       20},
      {"EmptyFrameSendsNothingAndClearsHistory",
       {{104, A, concat({kHeader, zeros(20), A})}, {104, {}, {}}, {104, B, concat({kHeader, zeros(20), B})}},
       20},
      {"EventPacketsLeaveHistoryAlone",
       {{104, A, concat({kHeader, zeros(20), A})},
        {101, Bytes{0x05, 0x0A, 0x00, 0xA0}, Bytes{0x05, 0x0A, 0x00, 0xA0}},
        {104, B, concat({kHeader, A, B})}},
       20},
      {"OtherPayloadTypesStayPlain",
       {{104, A, concat({kHeader, zeros(20), A})}, {18, B, B}, {104, C, concat({kHeader, A, C})}},
       20},
  };
}

class RedWireTest : public ::testing::TestWithParam<WireCase> {
 protected:
  void SetUp() override { reset_history(); }
};

TEST_P(RedWireTest, WritesTheBlockAheadOfThePayload) {
  const WireCase& c = GetParam();
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const Step& step = c.steps[i];
    Bytes packet(kPacketBuffer, 0xEE);  // junk around the payload must not leak out
    std::copy(step.encoded.begin(), step.encoded.end(), packet.begin() + 12);
    const size_t len = red_write_block(step.pt, packet, step.encoded.size());
    ASSERT_EQ(len, step.wire.size()) << "step " << i;
    EXPECT_EQ(Bytes(packet.begin() + 12, packet.begin() + 12 + static_cast<std::ptrdiff_t>(len)), step.wire)
        << "step " << i;
    if (step.pt == 104 && len > 0) {
      // 25 is the 5-byte header plus the 20-byte block.
      EXPECT_EQ(len, step.encoded.size() + 25);
    }
  }
  EXPECT_EQ(red_prev_len, c.prev_len_after);
}

INSTANTIATE_TEST_SUITE_P(Cases, RedWireTest, ::testing::ValuesIn(wire_cases()),
                         [](const auto& param_info) { return param_info.param.name; });

TEST(RedHistory, RecordsThePayloadWithZerosBehindIt) {
  reset_history();
  red_prev_payload.fill(0x55);  // stale bytes from a longer payload must be cleared
  red_prev_len = 30;
  Bytes packet(kPacketBuffer, 0);
  std::copy(silence10.begin(), silence10.end(), packet.begin() + 12);
  // 35 = 5 header bytes + 20 block bytes + 10 payload bytes.
  ASSERT_EQ(red_write_block(104, packet, 10), 35u);
  EXPECT_EQ(Bytes(red_prev_payload.begin(), red_prev_payload.begin() + 10), silence10);
  EXPECT_EQ(Bytes(red_prev_payload.begin() + 10, red_prev_payload.end()), zeros(kHistorySize - 10));
  // The block holds the 30 stale bytes, zero behind them.
  EXPECT_EQ(Bytes(red_block_buf.begin(), red_block_buf.begin() + 30), Bytes(30, 0x55));
  EXPECT_EQ(Bytes(red_block_buf.begin() + 30, red_block_buf.end()), zeros(kHistorySize - 30));
}

TEST(RedHistory, EmptyFrameKeepsTheLastBlock) {
  reset_history();
  Bytes packet(kPacketBuffer, 0);
  std::copy(A.begin(), A.end(), packet.begin() + 12);
  red_write_block(104, packet, 20);
  std::copy(B.begin(), B.end(), packet.begin() + 12);
  red_write_block(104, packet, 20);
  // An empty frame returns 0 and clears the previous payload, but red_block_buf still holds A, the
  // block written into B's packet.
  EXPECT_EQ(red_write_block(104, packet, 0), 0u);
  EXPECT_EQ(red_prev_len, 0);
  EXPECT_EQ(Bytes(red_prev_payload.begin(), red_prev_payload.end()), zeros(kHistorySize));
  EXPECT_EQ(Bytes(red_block_buf.begin(), red_block_buf.begin() + 20), A);
}

TEST(RedHistory, OversizedPayloadStaysInsideTheBuffers) {
  reset_history();
  // 300 bytes cannot come from "red"; the writer keeps within the packet and the history.
  Bytes packet(kPacketBuffer, 0);
  // 295 bytes fill the packet from offset 12 to its end.
  const Bytes big = pattern(kPacketBuffer - 12, 1);
  std::copy(big.begin(), big.end(), packet.begin() + 12);
  const size_t len = red_write_block(104, packet, big.size());
  // Whatever length is returned, the written packet must end inside the buffer, and the history
  // length is capped at kHistorySize.
  EXPECT_LE(12 + len, packet.size());
  EXPECT_EQ(red_prev_len, static_cast<int32_t>(kHistorySize));
  EXPECT_EQ(Bytes(packet.begin() + 12, packet.begin() + 17), kHeader);
}

}  // namespace
}  // namespace tvx::red
