// Jitter buffer rules: late frames dropped, frames for unplayed slots stored (replacing),
// lost slots reported missing, adaptive prefetch.
#include <gtest/gtest.h>

#include <vector>

#include "stack/media/jitter_buffer.h"

namespace tvx::media {
namespace {

using Kind = JitterBuffer::Frame;

// What one get returned. Each frame is filled with its tag, so first_byte tells which put it came
// from; it is 0 when get wrote no bytes.
struct Played {
  Kind kind;
  uint8_t first_byte;
};

class JitterBufferTest : public ::testing::Test {
 protected:
  JitterBufferTest() : jb_(config()) {}
  // Small limits keep the tests easy to trace: frames of at most 10 bytes, 16 slots, and a
  // prefetch that starts at 2 and may move between 2 and 8.
  static JitterBufferConfig config() {
    JitterBufferConfig c;
    c.max_frame_bytes = 10;
    c.capacity = 16;
    c.min_prefetch = 2;
    c.init_prefetch = 2;
    c.max_prefetch = 8;
    return c;
  }
  // Returns the buffer's verdict; false means the frame was dropped, as
  // FrameForPlayedSlotIsDropped checks.
  bool put(uint32_t slot, uint8_t tag) {
    const std::vector<uint8_t> frame(10, tag);
    return jb_.put(slot, frame);
  }
  Played get() {
    std::vector<uint8_t> out(10);
    size_t size = 0;
    const Kind kind = jb_.get(out, &size);
    return {kind, size ? out[0] : uint8_t{0}};
  }
  JitterBuffer jb_;
};

TEST_F(JitterBufferTest, PrefetchesThenPlaysInSlotOrder) {
  EXPECT_EQ(get().kind, Kind::Empty);  // nothing yet
  put(100, 1);
  EXPECT_EQ(get().kind, Kind::Empty);  // below the prefetch of 2
  put(102, 3);
  put(101, 2);  // out of order is fine
  for (uint8_t tag : {uint8_t{1}, uint8_t{2}, uint8_t{3}}) {
    const Played p = get();
    EXPECT_EQ(p.kind, Kind::Normal);
    EXPECT_EQ(p.first_byte, tag);
  }
}

TEST_F(JitterBufferTest, FrameForPlayedSlotIsDropped) {
  put(10, 1);
  put(11, 2);
  put(12, 3);
  get();  // plays 10
  EXPECT_FALSE(put(10, 9));
  EXPECT_EQ(jb_.stats().dropped_late, 1u);
  EXPECT_EQ(get().first_byte, 2);
}

TEST_F(JitterBufferTest, FrameForUnplayedSlotReplacesWhatItHeld) {
  put(10, 1);
  put(11, 2);
  EXPECT_TRUE(put(11, 7));
  EXPECT_EQ(jb_.stats().replaced, 1u);
  get();
  EXPECT_EQ(get().first_byte, 7);
}

TEST_F(JitterBufferTest, HoleIsMissingAndCanBeFilledBeforeItsTurn) {
  put(20, 1);
  put(21, 2);
  put(23, 4);
  put(24, 5);
  EXPECT_EQ(get().first_byte, 1);
  EXPECT_EQ(get().first_byte, 2);
  EXPECT_EQ(get().kind, Kind::Missing);  // slot 22 never came
  put(26, 7);
  put(25, 6);  // a late fill before its turn
  EXPECT_EQ(get().first_byte, 4);
  EXPECT_EQ(get().first_byte, 5);
  EXPECT_EQ(get().first_byte, 6);
  EXPECT_EQ(jb_.stats().missing, 1u);
}

TEST_F(JitterBufferTest, RunningDryRaisesThePrefetch) {
  put(0, 1);
  put(1, 2);
  get();
  get();
  EXPECT_EQ(get().kind, Kind::Empty);
  EXPECT_EQ(jb_.stats().underflows, 1u);
  // After one underflow, the prefetch has risen from 2 to 4.
  EXPECT_EQ(jb_.prefetch(), 4u);
  put(2, 3);
  put(3, 4);
  put(4, 5);
  EXPECT_EQ(get().kind, Kind::Empty);  // 3 < 4: still prefetching
  put(5, 6);
  EXPECT_EQ(get().first_byte, 3);
}

TEST_F(JitterBufferTest, SteadyStreamLowersThePrefetchAgain) {
  put(0, 1);
  put(1, 2);
  get();
  get();
  get();  // dry: prefetch 4
  ASSERT_EQ(jb_.prefetch(), 4u);
  uint32_t slot = 2;
  for (int i = 0; i < 4; ++i) put(slot++, 0);
  // Each round adds one frame and plays one, so the level holds steady and never runs dry; after
  // 3000 rounds the prefetch should be back at its minimum of 2, with no new underflow.
  for (int i = 0; i < 3000; ++i) {
    put(slot++, 0);
    get();
  }
  EXPECT_EQ(jb_.prefetch(), 2u);
  EXPECT_EQ(jb_.stats().underflows, 1u);
}

TEST_F(JitterBufferTest, PersistentSurplusIsCutDown) {
  uint32_t slot = 0;
  // The loop below keeps this surplus of 12 constant, so the level can only stay within prefetch +
  // 4 if the buffer discards frames.
  for (int i = 0; i < 12; ++i) put(slot++, 0);  // far more than the prefetch of 2
  for (int i = 0; i < 1000; ++i) {
    put(slot++, 0);
    get();
  }
  EXPECT_GT(jb_.stats().discarded, 0u);
  EXPECT_LE(jb_.level(), 2u + 4u);
}

TEST_F(JitterBufferTest, TimestampJumpStartsOver) {
  put(50, 1);
  put(51, 2);
  get();
  put(5000, 9);  // far ahead
  put(5001, 8);
  EXPECT_EQ(get().first_byte, 9);
  // Slot 3 lies far behind 5001. It is taken as a jump and starts over rather than being dropped
  // as late.
  put(3, 7);  // far behind (a wrap): starts over again
  put(4, 6);
  EXPECT_EQ(get().first_byte, 7);
}

TEST_F(JitterBufferTest, WrapOfSlotNumbersIsSeamless) {
  // Slot numbers are 32-bit, so 0 directly follows 0xFFFFFFFF.
  put(0xFFFFFFFFu, 1);
  put(0, 2);
  EXPECT_EQ(get().first_byte, 1);
  EXPECT_EQ(get().first_byte, 2);
}

TEST_F(JitterBufferTest, ResetForgetsEverything) {
  put(10, 1);
  put(11, 2);
  jb_.reset();
  EXPECT_EQ(get().kind, Kind::Empty);
  // Without the reset, slot 5 would count as late behind slot 10.
  put(5, 3);  // before the old slots: a fresh start accepts it
  put(6, 4);
  EXPECT_EQ(get().first_byte, 3);
}

}  // namespace
}  // namespace tvx::media
