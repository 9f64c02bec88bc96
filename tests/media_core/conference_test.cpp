// The bridge in manual clock mode: every tick is stepped by the test.
#include "stack/media/conference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

#include "stack/media/audio_level.h"
#include "tests/media_core/test_ports.h"

namespace tvx::media {
namespace {

using test::constant_frame;
using test::Frame;
using test::TestPort;

// Each test gets an eight-slot bridge that ticks only when tick() is called; slot 0 is the sound
// device, so added ports take slots 1 to 7.
class ManualBridge : public ::testing::Test {
 protected:
  ManualBridge() : conf(ConferenceConfig{.max_slots = 8, .clock = ClockSource::Manual}) {}

  int add(std::shared_ptr<Port> port) {
    int slot = -1;
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // that return void.
    EXPECT_EQ(conf.add_port(std::move(port), &slot), base::kSuccess);
    return slot;
  }

  // One tick with the microphone giving mic; returns what slot 0 plays.
  Frame tick(const Frame& mic = constant_frame(0)) {
    // Prefilled with 12345, so a tick that left the speaker untouched would show up instead of
    // passing as silence.
    Frame speaker(kBridgeFrameSamples, 12345);
    conf.tick(mic, speaker);
    return speaker;
  }

  Conference conf;
};

TEST_F(ManualBridge, SinkHearsTheSumOfItsSources) {
  auto a = std::make_shared<TestPort>(constant_frame(100));
  auto b = std::make_shared<TestPort>(constant_frame(-30));
  auto sink = std::make_shared<TestPort>();
  const int sa = add(a), sb = add(b), ss = add(sink);

  ASSERT_EQ(conf.connect(sa, ss), base::kSuccess);
  ASSERT_EQ(conf.connect(sb, ss), base::kSuccess);
  tick();
  // Sources connected to one sink are summed sample by sample: 100 + (-30) = 70.
  EXPECT_EQ(sink->last_put, constant_frame(70));

  ASSERT_EQ(conf.disconnect(sb, ss), base::kSuccess);
  tick();
  EXPECT_EQ(sink->last_put, constant_frame(100));

  ASSERT_EQ(conf.disconnect(sa, ss), base::kSuccess);
  tick();
  // With no source left, the sink is handed an empty frame rather than zeros; disconnecting the
  // same pair a second time reports kErrNotFound.
  EXPECT_TRUE(sink->last_put.empty()) << "no source: the port is told there is no audio";
  EXPECT_EQ(conf.disconnect(sa, ss), base::kErrNotFound);
}

TEST_F(ManualBridge, SourcesAreOnlyReadWhenSomeoneListens) {
  auto source = std::make_shared<TestPort>(constant_frame(5));
  auto sink = std::make_shared<TestPort>();
  const int so = add(source), si = add(sink);
  tick();
  // The unconnected source is never asked for a frame, yet the sink is still given one this tick.
  EXPECT_EQ(source->get_calls, 0);
  EXPECT_EQ(sink->put_calls, 1) << "every port is clocked each tick";
  conf.connect(so, si);
  tick();
  EXPECT_EQ(source->get_calls, 1);
}

TEST_F(ManualBridge, SourceWithoutAudioLeavesTheSinkSilent) {
  auto mute = std::make_shared<TestPort>();  // get_frame returns false
  auto sink = std::make_shared<TestPort>();
  const int sm = add(mute), ss = add(sink);
  conf.connect(sm, ss);
  conf.connect(0, ss);
  tick(constant_frame(9));
  // The mute source contributes nothing to the mix, so the sink gets exactly the microphone's 9
  // through slot 0.
  EXPECT_EQ(sink->last_put, constant_frame(9));
}

TEST_F(ManualBridge, SoundDeviceIsSlotZeroBothWays) {
  auto port = std::make_shared<TestPort>(constant_frame(-700));
  const int slot = add(port);
  // Slot 0 is already taken by the sound device, so the first added port lands in slot 1.
  EXPECT_EQ(slot, 1);
  conf.connect(0, slot);
  conf.connect(slot, 0);
  const Frame speaker = tick(constant_frame(321));
  EXPECT_EQ(port->last_put, constant_frame(321)) << "microphone to the port";
  EXPECT_EQ(speaker, constant_frame(-700)) << "port to the speaker";
}

TEST_F(ManualBridge, LoopbackPlaysTheMicrophoneInTheSpeaker) {
  Frame mic(kBridgeFrameSamples);
  // A ramp of 37 per sample from -3000, so any shifted, reordered or scaled sample would break the
  // equality below.
  for (size_t i = 0; i < mic.size(); ++i) mic[i] = static_cast<int16_t>(i * 37 - 3000);
  EXPECT_EQ(tick(mic), constant_frame(0)) << "nothing connected: the speaker is silent";
  ASSERT_EQ(conf.connect(0, 0), base::kSuccess);
  EXPECT_TRUE(conf.is_connected(0, 0));
  EXPECT_EQ(tick(mic), mic);
  ASSERT_EQ(conf.disconnect(0, 0), base::kSuccess);
  EXPECT_EQ(tick(mic), constant_frame(0));
}

TEST_F(ManualBridge, RemovedPortIsDisconnectedAndNeverCalledAgain) {
  auto source = std::make_shared<TestPort>(constant_frame(50));
  auto sink = std::make_shared<TestPort>();
  const int so = add(source), si = add(sink);
  conf.connect(so, si);
  conf.connect(si, so);
  tick();
  ASSERT_EQ(conf.remove_port(so), base::kSuccess);
  // Call counts are taken after the removal; the next tick must leave both unchanged.
  const int gets = source->get_calls, puts = source->put_calls;
  tick();
  EXPECT_EQ(source->get_calls, gets);
  EXPECT_EQ(source->put_calls, puts);
  EXPECT_TRUE(sink->last_put.empty());
  // A use count of 1 means only the test's own pointer still holds the port.
  EXPECT_EQ(source.use_count(), 1) << "the bridge let the port go";

  // The freed slot is reused and starts unconnected with neutral levels.
  auto fresh = std::make_shared<TestPort>(constant_frame(8));
  // The freed slot is handed to the next added port, with no connections or levels left over from
  // the removed one.
  EXPECT_EQ(add(fresh), so);
  EXPECT_FALSE(conf.is_connected(so, si));
  conf.connect(so, si);
  tick();
  EXPECT_EQ(sink->last_put, constant_frame(8));
}

TEST_F(ManualBridge, SlotErrors) {
  int slot = -1;
  EXPECT_EQ(conf.add_port(nullptr, &slot), base::kErrInvalidArg);
  EXPECT_EQ(conf.remove_port(0), base::kErrInvalidArg) << "the sound device stays";
  // Slots 1 to 7 are still empty here, so 5, 7 and 3 below fail as unused, while -1 and 8 fall
  // outside the eight slots.
  EXPECT_EQ(conf.remove_port(5), base::kErrInvalidArg) << "empty slot";
  EXPECT_EQ(conf.connect(0, 7), base::kErrInvalidArg);
  EXPECT_EQ(conf.connect(-1, 0), base::kErrInvalidArg);
  EXPECT_EQ(conf.connect(0, 8), base::kErrInvalidArg);
  EXPECT_EQ(conf.adjust_rx_level(3, 1.0f), base::kErrInvalidArg);
  unsigned tx = 0, rx = 0;
  EXPECT_EQ(conf.get_signal_level(3, &tx, &rx), base::kErrInvalidArg);

  // Slots 1 to 7 fill in order; together with slot 0 that makes all eight, so a ninth add is
  // refused with kErrTooMany.
  for (int i = 1; i < 8; ++i) EXPECT_EQ(add(std::make_shared<TestPort>()), i);
  EXPECT_EQ(conf.add_port(std::make_shared<TestPort>(), &slot), base::kErrTooMany);
  EXPECT_EQ(conf.port_count(), 8u);
}

TEST_F(ManualBridge, LevelOutOfRangeIsRejected) {
  // Negative values, 22.5, NaN and infinity are refused in both directions; kMaxLevel and 0 are
  // the accepted ends.
  for (float level : {-0.1f, 22.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    EXPECT_EQ(conf.adjust_tx_level(0, level), base::kErrInvalidArg) << level;
    EXPECT_EQ(conf.adjust_rx_level(0, level), base::kErrInvalidArg) << level;
  }
  EXPECT_EQ(conf.adjust_tx_level(0, kMaxLevel), base::kSuccess);
  EXPECT_EQ(conf.adjust_rx_level(0, 0.0f), base::kSuccess);
}

// A level factor applied on the way in (rx) or out (tx) of a slot.
struct LevelCase {
  const char* what;
  float level;
  int16_t in;
  int16_t expected;
};

// Derives from ManualBridge only to reuse the fixture; each case builds its own four-slot bridge,
// so the rx and tx runs share no state.
class LevelFactor : public ManualBridge, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LevelFactor, ScalesAndClipsBothDirections) {
  const LevelCase& c = GetParam();
  for (bool rx : {true, false}) {
    SCOPED_TRACE(rx ? "rx" : "tx");
    Conference bridge(ConferenceConfig{.max_slots = 4, .clock = ClockSource::Manual});
    auto source = std::make_shared<TestPort>(constant_frame(c.in));
    auto sink = std::make_shared<TestPort>();
    int so = -1, si = -1;
    bridge.add_port(source, &so);
    bridge.add_port(sink, &si);
    bridge.connect(so, si);
    // rx scales the source's audio as it enters the bridge, tx scales what leaves toward the sink;
    // with one source both must give the same result.
    ASSERT_EQ(rx ? bridge.adjust_rx_level(so, c.level) : bridge.adjust_tx_level(si, c.level), base::kSuccess);
    Frame mic = constant_frame(0), speaker = constant_frame(0);
    bridge.tick(mic, speaker);
    EXPECT_EQ(sink->last_put, constant_frame(c.expected));
  }
}

// Worked cases: 0.5 × -1000 = -500; 22 × 1000 = 22000 fits, while 22 × 2000 = 44000 clips to 32767
// and 22 × -32768 clips to -32768.
INSTANTIATE_TEST_SUITE_P(Levels, LevelFactor,
                         ::testing::Values(LevelCase{"unchanged", 1.0f, 1234, 1234},
                                           LevelCase{"unchanged max", 1.0f, 32767, 32767},
                                           LevelCase{"unchanged min", 1.0f, -32768, -32768},
                                           LevelCase{"silent", 0.0f, 20000, 0},
                                           LevelCase{"half", 0.5f, -1000, -500},
                                           LevelCase{"top fits", 22.0f, 1000, 22000},
                                           LevelCase{"top clips high", 22.0f, 2000, 32767},
                                           LevelCase{"top clips low", 22.0f, -2000, -32768},
                                           LevelCase{"top clips extreme", 22.0f, -32768, -32768}),
                         [](const auto& case_info) {
                           // Test names may not contain spaces, so "top clips high" becomes
                           // top_clips_high.
                           std::string name = case_info.param.what;
                           for (char& ch : name) {
                             if (ch == ' ') ch = '_';
                           }
                           return name;
                         });

TEST_F(ManualBridge, MixingClipsInsteadOfWrapping) {
  auto a = std::make_shared<TestPort>(constant_frame(30000));
  auto b = std::make_shared<TestPort>(constant_frame(30000));
  auto c = std::make_shared<TestPort>(constant_frame(-30000));
  auto d = std::make_shared<TestPort>(constant_frame(-30000));
  auto high = std::make_shared<TestPort>();
  auto low = std::make_shared<TestPort>();
  const int sa = add(a), sb = add(b), sc = add(c), sd = add(d), sh = add(high), sl = add(low);
  conf.connect(sa, sh);
  conf.connect(sb, sh);
  conf.connect(sc, sl);
  conf.connect(sd, sl);
  tick();
  // 30000 + 30000 = 60000 would wrap past int16; the mix saturates at 32767 and at -32768 instead.
  EXPECT_EQ(high->last_put, constant_frame(32767));
  EXPECT_EQ(low->last_put, constant_frame(-32768));
}

TEST_F(ManualBridge, RxLevelOfTheMicrophoneFeedsTheLoopbackAndTxLevelTheSpeaker) {
  conf.connect(0, 0);
  conf.adjust_rx_level(0, 2.0f);
  conf.adjust_tx_level(0, 0.25f);
  // Through the loopback, 1000 is doubled on the way in and quartered on the way out: 1000 × 2 ×
  // 0.25 = 500.
  EXPECT_EQ(tick(constant_frame(1000)), constant_frame(500));
}

Frame sine_frame(double amplitude) {
  Frame frame(kBridgeFrameSamples);
  for (size_t i = 0; i < frame.size(); ++i) {
    // A 1000 Hz sine sampled at 8000 Hz, so eight samples per cycle, rounded to the nearest
    // integer.
    frame[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / 8000.0)));
  }
  return frame;
}

TEST(SignalLevel, GrowsWithLoudnessFromSilenceToFullScale) {
  EXPECT_EQ(signal_level(constant_frame(0)), 0u);
  // Full scale in either sign maps to the top of the 0..255 range, silence to 0.
  EXPECT_EQ(signal_level(constant_frame(32767)), 255u);
  EXPECT_EQ(signal_level(constant_frame(-32768)), 255u);
  unsigned previous = 0;
  for (double amplitude : {30.0, 300.0, 3000.0, 30000.0}) {
    const unsigned level = signal_level(sine_frame(amplitude));
    EXPECT_GT(level, previous) << amplitude;
    previous = level;
  }
  // A speech-like level fills most of a 0..100 meter.
  const unsigned speech = signal_level(sine_frame(1500.0));
  // For a 1500 amplitude sine the level must land between 60 and 140.
  EXPECT_GT(speech, 60u);
  EXPECT_LT(speech, 140u);
}

TEST_F(ManualBridge, SignalLevelsFollowEachDirection) {
  auto port = std::make_shared<TestPort>(sine_frame(8000.0));
  const int slot = add(port);
  unsigned tx = 99, rx = 99;

  tick(sine_frame(2000.0));
  conf.get_signal_level(0, &tx, &rx);
  EXPECT_EQ(tx, 0u) << "nothing goes to the speaker";
  // Slot 0's rx is the microphone, measured every tick even though nothing is connected to it.
  EXPECT_EQ(rx, signal_level(sine_frame(2000.0))) << "the microphone meter runs without a connection";
  conf.get_signal_level(slot, &tx, &rx);
  EXPECT_EQ(tx, 0u);
  // Nothing listens to the port yet, so it is not read and its rx meter stays at 0.
  EXPECT_EQ(rx, 0u) << "an unheard port is not read";

  conf.connect(slot, 0);
  tick(constant_frame(0));
  conf.get_signal_level(0, &tx, &rx);
  // Once connected, the speaker's tx level equals the level of the port's own frame, since it is
  // the only source.
  EXPECT_EQ(tx, signal_level(sine_frame(8000.0)));
  EXPECT_EQ(rx, 0u);
  conf.get_signal_level(slot, &tx, &rx);
  EXPECT_EQ(rx, signal_level(sine_frame(8000.0)));

  conf.adjust_tx_level(0, 0.0f);
  tick();
  conf.get_signal_level(0, &tx, &rx);
  // With the speaker's tx level at 0, the sent frame is silent and the meter reads 0.
  EXPECT_EQ(tx, 0u) << "the meter shows what is sent, after the level";
}

}  // namespace
}  // namespace tvx::media
