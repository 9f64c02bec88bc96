// An idle conference bridge pauses its clock and its sound device after a second with no
// connection, and the first connect brings audio back at once: on the null device and on
// a real sound server (a private PulseAudio with a null sink).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include "stack/media/conference.h"
#include "stack/media/sound_device.h"
#include "stack/media/tone_generator.h"
#include "tests/media_core/goertzel.h"
#include "tests/media_core/pulse_audio_server.h"
#include "tests/media_core/test_ports.h"
#include "tests/media_core/wait_until.h"

namespace tvx::media {
namespace {

using namespace std::chrono_literals;
using test::Frame;

// These tests count the clock's ticks, so they look every 5 ms.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return test::wait_until(done, timeout, 5ms);
}

// What the null device played, frame by frame, and how often it ticked.
class NullSpeaker {
 public:
  NullDeviceIo io() {
    NullDeviceIo io;
    io.playback = [this](std::span<const int16_t> frame) {
      std::lock_guard lock(mutex_);
      ++ticks_;
      played_.insert(played_.end(), frame.begin(), frame.end());
    };
    return io;
  }
  size_t ticks() const {
    std::lock_guard lock(mutex_);
    return ticks_;
  }
  Frame played() const {
    std::lock_guard lock(mutex_);
    return played_;
  }

 private:
  mutable std::mutex mutex_;
  size_t ticks_ = 0;
  Frame played_;
};

bool loud(int16_t sample) { return std::abs(sample) > 100; }

// Where the sound in the audio begins and how long it lasts, in samples (a tone's
// zero crossings inside it do not end it).
struct Sound {
  size_t begin = 0;
  size_t length = 0;
};
Sound sound_in(std::span<const int16_t> audio) {
  const auto first = std::find_if(audio.begin(), audio.end(), loud);
  if (first == audio.end()) return Sound{audio.size(), 0};
  const auto last = std::find_if(audio.rbegin(), audio.rend(), loud).base();
  return Sound{static_cast<size_t>(first - audio.begin()), static_cast<size_t>(last - first)};
}

class IdleNullDevice : public ::testing::Test {
 protected:
  // Waits (generously: a loaded machine runs late) for the clock to pause.
  bool wait_for_pause() { return wait_until([&] { return !conf_.clock_running(); }, 15s); }

  NullSpeaker speaker_;
  Conference conf_{ConferenceConfig{.clock = ClockSource::NullDevice, .null_io = speaker_.io(),
                                    .stop_clock_when_idle = true}};
};

TEST_F(IdleNullDevice, NoTicksAfterTheGraceUntilTheFirstConnect) {
  ASSERT_TRUE(wait_for_pause());
  const size_t at_pause = speaker_.ticks();
  EXPECT_GE(at_pause, kIdleGraceTicks) << "the whole grace was clocked first";
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(speaker_.ticks(), at_pause) << "a paused bridge does not tick";

  // A port that is only added (a call's stream before its media is connected) wakes
  // nothing; a connection does.
  auto source = std::make_shared<test::TestPort>(test::constant_frame(1000));
  int slot = -1;
  ASSERT_EQ(conf_.add_port(source, &slot), base::kSuccess);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(speaker_.ticks(), at_pause);
  ASSERT_EQ(conf_.connect(slot, 0), base::kSuccess);
  EXPECT_TRUE(conf_.clock_running());
  ASSERT_TRUE(wait_until([&] { return speaker_.ticks() >= at_pause + 3; }, 5s));
  const Frame played = speaker_.played();
  const std::span<const int16_t> after(played.begin() + static_cast<std::ptrdiff_t>(at_pause * kBridgeFrameSamples),
                                       played.end());
  EXPECT_EQ(sound_in(after).begin, 0u) << "the first frame after the pause carries the audio";
  EXPECT_EQ(sound_in(after).length, after.size());
}

TEST_F(IdleNullDevice, ConnectedPortsKeepTheClockAndTheGraceFollowsTheLastDisconnect) {
  auto source = std::make_shared<test::TestPort>(test::constant_frame(1000));
  int slot = -1;
  ASSERT_EQ(conf_.add_port(source, &slot), base::kSuccess);
  ASSERT_EQ(conf_.connect(slot, 0), base::kSuccess);
  // Connected for well past the grace: still running.
  const size_t start = speaker_.ticks();
  ASSERT_TRUE(wait_until([&] { return speaker_.ticks() >= start + 2 * kIdleGraceTicks; }, 15s));
  EXPECT_TRUE(conf_.clock_running());

  ASSERT_EQ(conf_.disconnect(slot, 0), base::kSuccess);
  const size_t at_disconnect = speaker_.ticks();
  ASSERT_TRUE(wait_for_pause());
  EXPECT_GE(speaker_.ticks() - at_disconnect, kIdleGraceTicks - 1) << "a second of grace after the last connection";

  // Removing the port also counts as its last disconnect; the loopback test (0 -> 0) is a
  // connection like any other.
  ASSERT_EQ(conf_.connect(0, 0), base::kSuccess);
  EXPECT_TRUE(conf_.clock_running());
  ASSERT_EQ(conf_.disconnect(0, 0), base::kSuccess);
  ASSERT_TRUE(wait_for_pause());
}

TEST_F(IdleNullDevice, AKeyToneConnectedFromIdlePlaysItsWholeLength) {
  ASSERT_TRUE(wait_for_pause());
  const size_t at_pause = speaker_.ticks();
  auto tone = std::make_shared<ToneGenerator>();
  const ToneDigit digit{.digit = '5', .on_ms = 100, .off_ms = 100, .volume = 0};
  ASSERT_EQ(tone->play_digits({&digit, 1}), base::kSuccess);
  int slot = -1;
  ASSERT_EQ(conf_.add_port(tone, &slot), base::kSuccess);
  ASSERT_EQ(conf_.connect(slot, 0), base::kSuccess);
  // Left connected, as the key tone is until the next key press.
  ASSERT_TRUE(wait_until([&] { return !tone->is_busy(); }, 5s));
  ASSERT_TRUE(wait_until([&] { return speaker_.ticks() >= at_pause + 12; }, 5s));
  const Frame played = speaker_.played();
  const std::span<const int16_t> after(played.begin() + static_cast<std::ptrdiff_t>(at_pause * kBridgeFrameSamples),
                                       played.end());
  const Sound sound = sound_in(after);
  EXPECT_LT(sound.begin, 8u) << "the tone starts with the first tick";
  EXPECT_NEAR(static_cast<double>(sound.length), 800.0, 10.0) << "100 ms of tone, none of it cut";
  const std::span<const int16_t> on = after.first(800);
  EXPECT_GT(test::tone_amplitude(on, 770), kDefaultToneVolume / 4.0);
  EXPECT_GT(test::tone_amplitude(on, 1336), kDefaultToneVolume / 4.0);
  EXPECT_TRUE(conf_.clock_running()) << "the silent generator stays connected";

  ASSERT_EQ(conf_.remove_port(slot), base::kSuccess);
  ASSERT_TRUE(wait_for_pause());
}

TEST_F(IdleNullDevice, ReadingTheMetersKeepsTheClockRunning) {
  ASSERT_TRUE(wait_for_pause());
  unsigned tx = 1, rx = 1;
  ASSERT_EQ(conf_.get_signal_level(0, &tx, &rx), base::kSuccess);
  EXPECT_EQ(tx, 0u) << "no stale level from before the pause";
  EXPECT_EQ(rx, 0u);
  EXPECT_TRUE(conf_.clock_running());
  // Read as a meter does (every 300 ms) for three times the grace: it never pauses.
  const auto until = std::chrono::steady_clock::now() + 3s;
  bool paused = false;
  while (std::chrono::steady_clock::now() < until) {
    conf_.get_signal_level(0, &tx, &rx);
    paused = paused || !conf_.clock_running();
    std::this_thread::sleep_for(300ms);
  }
  EXPECT_FALSE(paused);
  ASSERT_TRUE(wait_for_pause()) << "and pauses once nobody reads";
}

TEST(IdleBridgeOption, WithoutItTheClockNeverPauses) {
  NullSpeaker speaker;
  Conference conf(ConferenceConfig{.clock = ClockSource::NullDevice, .null_io = speaker.io()});
  ASSERT_TRUE(wait_until([&] { return speaker.ticks() >= kIdleGraceTicks + 20; }, 15s));
  EXPECT_TRUE(conf.clock_running());
}

// The real device: PortAudio through ALSA's pulse plugin to a null sink.
class IdleSoundDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_.ready()) GTEST_SKIP() << "no PulseAudio server could be started";
  }
  test::PulseAudioServer server_;
};

TEST_F(IdleSoundDevice, PausesWhenIdleAndPlaysAtTheFirstConnect) {
  Conference conf(ConferenceConfig{.clock = ClockSource::SoundDevice, .ec_enabled = false,
                                   .stop_clock_when_idle = true});
  ASSERT_FALSE(conf.on_null_device());
  // Every used slot is handed a frame each tick: the recorder counts the ticks.
  auto ticks = std::make_shared<test::RecorderPort>();
  int ticks_slot = -1;
  ASSERT_EQ(conf.add_port(ticks, &ticks_slot), base::kSuccess);
  ASSERT_TRUE(wait_until([&] { return !conf.clock_running(); }, 15s));
  const size_t at_pause = ticks->frames();
  EXPECT_GE(at_pause, kIdleGraceTicks - 5) << "about a second of grace (the device clocks in bursts)";
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(ticks->frames(), at_pause) << "the device's callbacks stopped";

  // The tone reaches a listener on the bridge from the first tick after the connect.
  auto tone = std::make_shared<ToneGenerator>();
  const ToneDigit digit{.digit = '9', .on_ms = 100, .off_ms = 100, .volume = 0};
  ASSERT_EQ(tone->play_digits({&digit, 1}), base::kSuccess);
  int tone_slot = -1;
  ASSERT_EQ(conf.add_port(tone, &tone_slot), base::kSuccess);
  ASSERT_EQ(conf.connect(tone_slot, ticks_slot), base::kSuccess);
  ASSERT_EQ(conf.connect(tone_slot, 0), base::kSuccess);
  EXPECT_TRUE(conf.clock_running());
  ASSERT_TRUE(wait_until([&] { return ticks->frames() >= at_pause + 15; }, 10s));
  const Frame heard = ticks->recorded();
  const std::span<const int16_t> after(heard.begin() + static_cast<std::ptrdiff_t>(at_pause * kBridgeFrameSamples),
                                       heard.end());
  const Sound sound = sound_in(after);
  EXPECT_LT(sound.begin, 8u) << "the tone starts with the first tick";
  EXPECT_NEAR(static_cast<double>(sound.length), 800.0, 10.0) << "the whole 100 ms of tone";

  ASSERT_EQ(conf.remove_port(tone_slot), base::kSuccess);
  EXPECT_TRUE(wait_until([&] { return !conf.clock_running(); }, 15s)) << "idle again";
}

}  // namespace
}  // namespace tvx::media
