// The PortAudio sound device against a real sound server: a private PulseAudio with a null
// sink, reached through ALSA's pulse plugin. What the bridge plays into the sink comes
// back from the sink's monitor as the microphone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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

using test::PulseAudioServer;
using test::wait_until;

class PortAudioDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_.ready()) GTEST_SKIP() << "no PulseAudio server could be started";
  }
  PulseAudioServer server_;
};

TEST_F(PortAudioDevice, DeviceClocksTheBridgeInRealTime) {
  const auto devices = enumerate_sound_devices();
  ASSERT_FALSE(devices.empty());
  Conference conf(ConferenceConfig{.clock = ClockSource::SoundDevice, .ec_enabled = true});
  ASSERT_FALSE(conf.on_null_device());

  auto recorder = std::make_shared<test::RecorderPort>();
  int slot = -1;
  ASSERT_EQ(conf.add_port(recorder, &slot), base::kSuccess);
  ASSERT_TRUE(wait_until([&] { return recorder->frames() >= 5; }, 5s));
  // The sound server first fills its playback buffer in one burst; the rate that counts is
  // the steady one after that: about 150 frames of 20 ms in three seconds. The bounds are
  // loose and a loaded machine may stall the server for a while, so up to three windows
  // are measured; a clock that races or crawls misses in all of them.
  std::this_thread::sleep_for(2s);
  size_t clocked = 0;
  for (int window = 0; window < 3; ++window) {
    const size_t before = recorder->frames();
    std::this_thread::sleep_for(3s);
    clocked = recorder->frames() - before;
    if (clocked > 75 && clocked < 300) break;
  }
  EXPECT_GT(clocked, 75u);
  EXPECT_LT(clocked, 300u);
}

TEST_F(PortAudioDevice, SpeakerAudioComesBackAsTheMicrophoneThroughTheResamplers) {
  Conference conf(ConferenceConfig{.clock = ClockSource::SoundDevice, .ec_enabled = false});
  ASSERT_FALSE(conf.on_null_device());

  auto tone = std::make_shared<ToneGenerator>();
  const ToneDigit digit{.digit = '6', .on_ms = 20000, .off_ms = 0, .volume = 0};
  ASSERT_EQ(tone->play_digits({&digit, 1}), base::kSuccess);
  auto microphone = std::make_shared<test::RecorderPort>();
  int tone_slot = -1, mic_slot = -1;
  ASSERT_EQ(conf.add_port(tone, &tone_slot), base::kSuccess);
  ASSERT_EQ(conf.add_port(microphone, &mic_slot), base::kSuccess);
  conf.connect(tone_slot, 0);
  conf.connect(0, mic_slot);

  // The tone makes a round trip through the sound server, which takes a moment to settle,
  // and a loaded machine drops buffers now and then (the server reports underruns). So the
  // check looks at the latest two seconds, again each half second for up to 17 s, until most
  // of their 100-ms stretches carry the tone at its own level: the upper quartile of their
  // amplitudes.
  const double expected = kDefaultToneVolume / 2.0;
  test::Frame heard;
  auto upper_quartile_amplitude = [&](double frequency) {
    constexpr size_t kWindow = 16000, kStretch = 800;
    std::vector<double> stretches;
    for (size_t at = heard.size() - kWindow; at + kStretch <= heard.size(); at += kStretch) {
      stretches.push_back(test::tone_amplitude(std::span<const int16_t>(heard.data() + at, kStretch), frequency));
    }
    const auto quartile = stretches.begin() + static_cast<std::ptrdiff_t>(stretches.size() * 3 / 4);
    std::nth_element(stretches.begin(), quartile, stretches.end());
    return *quartile;
  };
  auto tone_is_heard = [&] {
    return std::abs(upper_quartile_amplitude(770) - expected) <= expected * 0.15 &&
           std::abs(upper_quartile_amplitude(1477) - expected) <= expected * 0.15;
  };
  ASSERT_TRUE(wait_until([&] { return microphone->frames() >= 150; }, 15s));
  for (size_t next = 150; next <= 850; next += 25) {
    ASSERT_TRUE(wait_until([&] { return microphone->frames() >= next; }, 15s));
    heard = microphone->recorded();
    if (tone_is_heard()) break;
  }
  EXPECT_NEAR(upper_quartile_amplitude(770), expected, expected * 0.15);
  EXPECT_NEAR(upper_quartile_amplitude(1477), expected, expected * 0.15);
  EXPECT_LT(upper_quartile_amplitude(1000), expected * 0.05) << "no distortion at other frequencies";

  unsigned max_tx = 0, max_rx = 0;
  for (int poll = 0; poll < 50; ++poll) {
    unsigned tx = 0, rx = 0;
    ASSERT_EQ(conf.get_signal_level(0, &tx, &rx), base::kSuccess);
    max_tx = std::max(max_tx, tx);
    max_rx = std::max(max_rx, rx);
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_GT(max_tx, 100u) << "the speaker meter";
  EXPECT_GT(max_rx, 100u) << "the microphone meter";
}

TEST_F(PortAudioDevice, SwitchingDevicesKeepsClocking) {
  const auto devices = enumerate_sound_devices();
  ASSERT_FALSE(devices.empty());
  Conference conf(ConferenceConfig{.clock = ClockSource::SoundDevice});
  auto recorder = std::make_shared<test::RecorderPort>();
  int slot = -1;
  conf.add_port(recorder, &slot);
  ASSERT_EQ(conf.set_sound_devices(0, 0), base::kSuccess) << devices[0].name;
  int capture = -1, playback = -1;
  conf.get_sound_devices(&capture, &playback);
  EXPECT_EQ(capture, 0);
  EXPECT_EQ(playback, 0);
  EXPECT_FALSE(conf.on_null_device());
  const size_t before = recorder->frames();
  EXPECT_TRUE(wait_until([&] { return recorder->frames() >= before + 10; }, 5s));
}

}  // namespace
}  // namespace tvx::media
