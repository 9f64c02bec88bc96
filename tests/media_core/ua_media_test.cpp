// The facade's media operations on a created and initialised user agent (the bridge runs
// on whatever sound device opens; in a container, the null device).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <thread>
#include <unistd.h>

#include "stack/media/tone_generator.h"
#include "stack/ua/ua.h"

namespace tvx::ua {
namespace {

using namespace std::chrono_literals;

// A one-second 8000-Hz mono 16-bit PCM file with a 440-Hz tone.
void write_tone_wav(const std::filesystem::path& path) {
  // One second at 8000 Hz; a peak of 8000 keeps the tone well inside the 16-bit range.
  std::vector<int16_t> samples(8000);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(8000 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i) / 8000));
  }
  auto u32 = [](std::ofstream& out, uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](std::ofstream& out, uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  std::ofstream out(path, std::ios::binary);
  const auto data_bytes = static_cast<uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  // The RIFF size counts everything after this field: 4 bytes of WAVE, 24 of the fmt chunk and 8
  // of the data header make 36, plus the 16000 data bytes.
  u32(out, 36 + data_bytes);
  out.write("WAVEfmt ", 8);
  // fmt chunk: size 16, format 1 (PCM), 1 channel, 8000 Hz, 16000 bytes per second (8000 × 2),
  // block align 2, 16 bits per sample.
  u32(out, 16);
  u16(out, 1);
  u16(out, 1);
  u32(out, 8000);
  u32(out, 16000);
  u16(out, 2);
  u16(out, 16);
  out.write("data", 4);
  u32(out, data_bytes);
  out.write(reinterpret_cast<const char*>(samples.data()), data_bytes);
}

class UaMedia : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory name carries the process id so that separate test processes do not share
    // files; TearDown removes it.
    dir_ = std::filesystem::temp_directory_path() / ("tvx_ua_media_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    // The ring file gets a .dat name, and the player still accepts it as WAV.
    ring_ = (dir_ / "tvx.dat").string();
    write_tone_wav(ring_);
    // create must come before init; a failed assertion here skips the test body.
    ASSERT_EQ(create(), base::kSuccess);
    LoggingConfig log_cfg;
    log_cfg.level = 3;
    log_cfg.console_level = 2;
    ASSERT_EQ(init(Config{}, log_cfg, MediaConfig{}), base::kSuccess);
  }
  void TearDown() override {
    destroy();
    std::filesystem::remove_all(dir_);
  }

  // Waits until slot 0's speaker meter satisfies the predicate.
  bool wait_for_speaker_level(const std::function<bool(unsigned)>& ok) {
    // Polls every 20 ms for up to 5 s, because the meter is updated by the bridge's own thread; a
    // failed status counts as not yet.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
      unsigned tx = 0, rx = 0;
      if (conf_get_signal_level(0, &tx, &rx) == base::kSuccess && ok(tx)) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  std::filesystem::path dir_;
  std::string ring_;
};

TEST(UaMediaUninitialised, BridgeCallsFailAndDeviceListingWorks) {
  // Neither create nor init has run in this test, so bridge and player calls report
  // kSipErrNotInitialized and leave their out parameters untouched.
  EXPECT_EQ(conf_connect(0, 0), base::kSipErrNotInitialized);
  int player = -1;
  EXPECT_EQ(player_create("/nonexistent.wav", 0, &player), base::kSipErrNotInitialized);
  EXPECT_EQ(player, -1);
  int capture = 0, playback = 0;
  EXPECT_EQ(get_snd_dev(&capture, &playback), base::kSipErrNotInitialized);
  std::vector<SoundDeviceInfo> devices;
  // Listing devices works without an initialised stack, and every name must fit in 63 characters.
  EXPECT_EQ(enum_snd_devs(&devices), base::kSuccess);
  for (const SoundDeviceInfo& d : devices) EXPECT_LE(d.name.size(), 63u);
}

TEST_F(UaMedia, RingPlayerLoopsIntoTheSpeakerUntilDestroyed) {
  int player = -1;
  ASSERT_EQ(player_create(ring_, 0, &player), base::kSuccess);
  ASSERT_GE(player, 0);
  const int slot = player_get_conf_port(player);
  ASSERT_GE(slot, 1) << "slot 0 is the sound device";
  ASSERT_EQ(conf_connect(slot, 0), base::kSuccess);
  // Once the player is routed to slot 0, the meter must rise above 50 within 5 s.
  EXPECT_TRUE(wait_for_speaker_level([](unsigned tx) { return tx > 50; })) << "the file plays";

  ASSERT_EQ(conf_disconnect(slot, 0), base::kSuccess);
  // Destroying the player frees its id and its slot: the lookup gives kInvalidId, a second destroy
  // and a connect on the old slot fail, and the speaker meter falls back to 0.
  ASSERT_EQ(player_destroy(player), base::kSuccess);
  EXPECT_EQ(player_get_conf_port(player), kInvalidId);
  EXPECT_NE(player_destroy(player), base::kSuccess) << "a second destroy is refused";
  EXPECT_NE(conf_connect(slot, 0), base::kSuccess) << "its slot is gone";
  EXPECT_TRUE(wait_for_speaker_level([](unsigned tx) { return tx == 0; }));
}

TEST_F(UaMedia, BadRingFileGivesAnErrorAndLeavesTheIdAlone) {
  int player = -1;
  // A missing file reports the errno status ENOENT, a file that is not WAV reports
  // kMediaErrWavInvalid, and neither call touches the id.
  EXPECT_EQ(player_create((dir_ / "missing.dat").string(), 0, &player), base::status_from_errno(ENOENT));
  EXPECT_EQ(player, -1);
  std::ofstream(dir_ / "junk.dat") << "not a wave file at all";
  EXPECT_EQ(player_create((dir_ / "junk.dat").string(), 0, &player), base::kMediaErrWavInvalid);
  EXPECT_EQ(player, -1);
}

TEST_F(UaMedia, KeyToneThroughTheFacade) {
  auto tone = std::make_shared<media::ToneGenerator>();
  // A 2-second on time keeps the tone sounding through all the level changes below.
  const media::ToneDigit digit{.digit = '7', .on_ms = 2000, .off_ms = 100, .volume = 0};
  ASSERT_EQ(tone->play_digits({&digit, 1}), base::kSuccess);
  int slot = -1;
  ASSERT_EQ(conf_add_port(tone, &slot), base::kSuccess);
  ASSERT_EQ(conf_connect(slot, 0), base::kSuccess);
  EXPECT_TRUE(wait_for_speaker_level([](unsigned tx) { return tx > 50; }));

  // The speaker's level factor reaches the meter: 0 silences the speaker.
  ASSERT_EQ(conf_adjust_tx_level(0, 0.0f), base::kSuccess);
  EXPECT_TRUE(wait_for_speaker_level([](unsigned tx) { return tx == 0; }));
  // A factor of 22 drives the already loud tone into clipping, so the meter must exceed 200.
  ASSERT_EQ(conf_adjust_tx_level(0, 22.0f), base::kSuccess);
  EXPECT_TRUE(wait_for_speaker_level([](unsigned tx) { return tx > 200; })) << "loud and clipped";

  // The port is disconnected before it is removed; stop then drops whatever is left of the digit
  // in the shared generator.
  ASSERT_EQ(conf_disconnect(slot, 0), base::kSuccess);
  ASSERT_EQ(conf_remove_port(slot), base::kSuccess);
  tone->stop();
}

TEST_F(UaMedia, SoundDeviceSelectionAndLoopback) {
  int capture = 0, playback = 0;
  // Before any set_snd_dev call, both indexes read -1.
  ASSERT_EQ(get_snd_dev(&capture, &playback), base::kSuccess);
  EXPECT_EQ(capture, -1) << "the stack starts on the default devices";
  EXPECT_EQ(playback, -1);
  std::vector<SoundDeviceInfo> devices;
  enum_snd_devs(&devices);
  // An index five past the last listed device cannot name a device.
  const int beyond = static_cast<int>(devices.size()) + 5;
  EXPECT_EQ(set_snd_dev(beyond, beyond), base::kMediaErrSoundDeviceNotFound);

  EXPECT_EQ(conf_connect(0, 0), base::kSuccess) << "loopback test on";
  EXPECT_EQ(conf_disconnect(0, 0), base::kSuccess) << "and off";
  EXPECT_EQ(conf_adjust_rx_level(0, 1.0f), base::kSuccess);
  // A level factor of 1.0 is accepted and a negative one is rejected.
  EXPECT_EQ(conf_adjust_rx_level(0, -1.0f), base::kErrInvalidArg);
  unsigned tx = 1, rx = 1;
  EXPECT_EQ(conf_get_signal_level(0, &tx, &rx), base::kSuccess);
  // Slot 42 holds no port in this fixture, so the meter query is refused.
  EXPECT_EQ(conf_get_signal_level(42, &tx, &rx), base::kErrInvalidArg);
}

TEST_F(UaMedia, CodecPriorityGoesToTheCodecManager) {
  // Names are matched without regard to case; an unknown name reports kErrNotFound.
  EXPECT_EQ(codec_set_priority("pcmu", 0), base::kSuccess) << "matched ignoring case";
  EXPECT_EQ(codec_set_priority("no-such-codec", 10), base::kErrNotFound);
}

TEST_F(UaMedia, DestroyReleasesPlayersSoTheNextRunStartsClean) {
  int first = -1, second = -1;
  ASSERT_EQ(player_create(ring_, 0, &first), base::kSuccess);
  ASSERT_EQ(player_create(ring_, 0, &second), base::kSuccess);
  EXPECT_NE(first, second);
  // The first player is still connected when destroy runs, so destroy must also release connected
  // players.
  conf_connect(player_get_conf_port(first), 0);
  ASSERT_EQ(destroy(), base::kSuccess);
  EXPECT_EQ(player_get_conf_port(first), kInvalidId);

  // Re-create and re-initialise; TearDown will then call destroy on this new instance.
  ASSERT_EQ(create(), base::kSuccess);
  ASSERT_EQ(init(Config{}, LoggingConfig{.level = 3, .log_filename = {}, .console_level = 2}, MediaConfig{}),
            base::kSuccess);
  int again = -1;
  ASSERT_EQ(player_create(ring_, 0, &again), base::kSuccess);
  EXPECT_EQ(again, first) << "ids are reused after a restart";
}

}  // namespace
}  // namespace tvx::ua
