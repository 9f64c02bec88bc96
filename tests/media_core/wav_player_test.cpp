/*
 * Exercises WAV decoding and the looping WAV player with byte images built in memory. WavLayout
 * describes a file, build_wav lays it out as little-endian RIFF chunks, and the WavFiles fixture
 * writes the bytes into a per-test temporary directory that TearDown removes. WavPlayer::create
 * then opens the path, and get_frame fills 160-sample frames. The tests cover wrap-around looping,
 * play-once with silent padding, a file sized like the ring file, conversion of other rates and
 * channel counts by decode_wav, and a table of broken or unsupported files that must give an error
 * status and no player.
 */
#include "stack/media/wav_player.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <unistd.h>
#include <vector>

#include "stack/media/wav_file.h"
#include "tests/media_core/goertzel.h"
#include "tests/media_core/test_ports.h"

namespace tvx::media {
namespace {

using test::Frame;

// Builds WAV bytes; fields can be bent to make broken files.
struct WavLayout {
  // Format tag 1 is integer PCM; the table below uses 3, floating point, as an unsupported case.
  uint16_t format = 1;
  uint16_t channels = 1;
  uint32_t rate = 8000;
  uint16_t bits = 16;
  std::vector<int16_t> samples{};  // interleaved
  bool with_fmt = true;
  bool with_data = true;
  bool extra_odd_chunk = false;  // an odd-sized chunk before "data" (padded)
};

// Bytes are written low first whatever the host's byte order, as RIFF requires.
void put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v & 0xff));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xff));
}
void put_tag(std::vector<uint8_t>& b, const char* tag) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(tag[i]));
}

// The body is WAVE, then the optional fmt, odd LIST and data chunks, in that order.
std::vector<uint8_t> build_wav(const WavLayout& layout) {
  std::vector<uint8_t> body;
  put_tag(body, "WAVE");
  if (layout.with_fmt) {
    put_tag(body, "fmt ");
    put32(body, 16);
    put16(body, layout.format);
    put16(body, layout.channels);
    put32(body, layout.rate);
    // Byte rate and block align are derived from the fields, e.g. 16000 Hz stereo 16-bit gives
    // 64000 bytes per second and 4 bytes per frame; a zero channel count or rate makes them zero
    // too.
    put32(body, layout.rate * layout.channels * layout.bits / 8);
    put16(body, static_cast<uint16_t>(layout.channels * layout.bits / 8));
    put16(body, layout.bits);
  }
  if (layout.extra_odd_chunk) {
    put_tag(body, "LIST");
    // A declared size of 3 followed by a pad byte, so a parser that ignores RIFF's even padding
    // lands one byte short of the data chunk.
    put32(body, 3);
    body.insert(body.end(), {'a', 'b', 'c', 0});
  }
  if (layout.with_data) {
    put_tag(body, "data");
    // The data size always assumes 2 bytes per sample, whatever bits says.
    put32(body, static_cast<uint32_t>(layout.samples.size() * 2));
    for (int16_t s : layout.samples) put16(body, static_cast<uint16_t>(s));
  }
  std::vector<uint8_t> file;
  put_tag(file, "RIFF");
  // The RIFF size is the body length, which includes the WAVE tag.
  put32(file, static_cast<uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

class WavFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Adding the test name gives each test its own directory.
    dir_ = std::filesystem::temp_directory_path() /
           ("tvx_wav_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Overwrites any earlier file of the same name, which lets one test reuse bad.wav for every
  // case.
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const auto path = dir_ / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  std::filesystem::path dir_;
};

std::vector<int16_t> ramp(size_t n) {
  std::vector<int16_t> samples(n);
  // Every index gets a different value (-12000, -11900, … 12900), so a sample out of place is
  // caught.
  for (size_t i = 0; i < n; ++i) samples[i] = static_cast<int16_t>(i * 100 - 12000);
  return samples;
}

TEST_F(WavFiles, LoopsWithoutAGap) {
  // 250 samples: not a whole number of frames, so the loop wraps inside a frame.
  const auto samples = ramp(250);
  const std::string path = write("ramp.wav", build_wav({.samples = samples, .extra_odd_chunk = true}));
  std::shared_ptr<WavPlayer> player;
  ASSERT_EQ(WavPlayer::create(path, 0, &player), base::kSuccess);
  EXPECT_EQ(player->sample_count(), 250u);

  Frame frame(kBridgeFrameSamples);
  for (size_t f = 0; f < 10; ++f) {
    ASSERT_TRUE(player->get_frame(frame));
    for (size_t i = 0; i < frame.size(); ++i) {
      // Ten frames read 1600 samples, 6.4 passes over the file; e.g. frame 1 sample 90 is index
      // 250 % 250 = 0, the wrap point.
      ASSERT_EQ(frame[i], samples[(f * kBridgeFrameSamples + i) % samples.size()]) << "frame " << f << " sample " << i;
    }
  }
  // A looping player never reports finished.
  EXPECT_FALSE(player->finished());
}

TEST_F(WavFiles, NoLoopOptionPlaysOnceThenFallsSilent) {
  const auto samples = ramp(250);
  const std::string path = write("once.wav", build_wav({.samples = samples}));
  std::shared_ptr<WavPlayer> player;
  ASSERT_EQ(WavPlayer::create(path, kWavPlayerNoLoop, &player), base::kSuccess);
  Frame frame(kBridgeFrameSamples);
  ASSERT_TRUE(player->get_frame(frame));
  ASSERT_TRUE(player->get_frame(frame));
  // The second frame holds samples 160 to 249 in its first 90 places.
  EXPECT_EQ(frame[89], samples[249]);
  EXPECT_EQ(frame[90], 0) << "the rest of the last frame is silence";
  EXPECT_TRUE(player->finished());
  // Once finished, get_frame reports no audio.
  EXPECT_FALSE(player->get_frame(frame));
}

TEST_F(WavFiles, RingToneShapedFilePlays) {
  // 8000-Hz mono PCM of 48,387 samples with a 440 + 480 Hz dual tone, as the ring file.
  std::vector<int16_t> samples(48387);
  // The tone runs from sample 1600 to 18000, with silence around it.
  for (size_t i = 1600; i < 1600 + 16400; ++i) {
    const double t = static_cast<double>(i) / 8000.0;
    samples[i] = static_cast<int16_t>(3900 * (std::sin(2 * std::numbers::pi * 440 * t) + std::sin(2 * std::numbers::pi * 480 * t)));
  }
  const auto bytes = build_wav({.samples = samples});
  // 44 header bytes plus 48387 × 2 data bytes.
  ASSERT_EQ(bytes.size(), 96818u);
  std::shared_ptr<WavPlayer> player;
  ASSERT_EQ(WavPlayer::create(write("tvx.dat", bytes), 0, &player), base::kSuccess);
  Frame audio(kBridgeFrameSamples * 40);
  // 40 frames read the first 6400 samples, so the window from 1600 to 6400 lies wholly inside the
  // tone.
  for (size_t f = 0; f < 40; ++f) player->get_frame(std::span(audio).subspan(f * kBridgeFrameSamples, kBridgeFrameSamples));
  const std::span<const int16_t> tone(audio.data() + 1600, 4800);
  // Each component was written at amplitude 3900.
  EXPECT_GT(test::tone_amplitude(tone, 440), 3000);
  EXPECT_GT(test::tone_amplitude(tone, 480), 3000);
}

TEST_F(WavFiles, OtherRatesAndChannelsAreConvertedToTheBridgeFormat) {
  // 16 kHz stereo: a 1000-Hz tone on the left, silence on the right.
  std::vector<int16_t> interleaved;
  for (size_t i = 0; i < 16000; ++i) {
    interleaved.push_back(static_cast<int16_t>(10000 * std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(i) / 16000)));
    interleaved.push_back(0);
  }
  std::vector<int16_t> out;
  WavFormat format;
  // decode_wav reports the file's own format but returns mono samples at the bridge rate.
  ASSERT_EQ(decode_wav(build_wav({.channels = 2, .rate = 16000, .samples = interleaved}), &out, &format), base::kSuccess);
  EXPECT_EQ(format.channels, 2u);
  EXPECT_EQ(format.sample_rate, 16000u);
  // One second of 16 kHz input becomes about 8000 samples at 8 kHz.
  EXPECT_NEAR(static_cast<double>(out.size()), 8000.0, 20.0);
  const std::span<const int16_t> middle(out.data() + 2000, 4000);
  // 10000 on the left averaged with 0 on the right gives 5000, within 10%.
  EXPECT_NEAR(test::tone_amplitude(middle, 1000), 5000.0, 500.0) << "the two channels are averaged";
}

struct BadFileCase {
  const char* what;
  std::vector<uint8_t> bytes;
  base::status_t expected;
};

// Structural damage must give kMediaErrWavInvalid, while well-formed files whose sample format is
// not taken must give kMediaErrWavUnsupported.
std::vector<BadFileCase> bad_files() {
  // Cutting at 30 bytes ends 10 bytes into the 16-byte fmt body, after the 12 RIFF/WAVE bytes and
  // the 8-byte chunk header.
  std::vector<uint8_t> truncated_header = build_wav({.samples = ramp(10)});
  truncated_header.resize(30);
  std::vector<uint8_t> not_riff = build_wav({.samples = ramp(10)});
  // Spoils the RIFF tag.
  not_riff[0] = 'X';
  return {
      {"empty", {}, base::kMediaErrWavInvalid},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!'}, base::kMediaErrWavInvalid},
      {"not riff", not_riff, base::kMediaErrWavInvalid},
      {"cut in the format", truncated_header, base::kMediaErrWavInvalid},
      {"no format", build_wav({.samples = ramp(10), .with_fmt = false}), base::kMediaErrWavInvalid},
      {"no data", build_wav({.samples = ramp(10), .with_data = false}), base::kMediaErrWavInvalid},
      {"empty data", build_wav({}), base::kMediaErrWavInvalid},
      {"zero channels", build_wav({.channels = 0, .samples = ramp(10)}), base::kMediaErrWavInvalid},
      {"zero rate", build_wav({.rate = 0, .samples = ramp(10)}), base::kMediaErrWavInvalid},
      {"float", build_wav({.format = 3, .samples = ramp(10)}), base::kMediaErrWavUnsupported},
      {"8 bit", build_wav({.bits = 8, .samples = ramp(10)}), base::kMediaErrWavUnsupported},
      {"24 bit", build_wav({.bits = 24, .samples = ramp(12)}), base::kMediaErrWavUnsupported},
  };
}

TEST_F(WavFiles, BadFilesGiveAnErrorStatusAndNoPlayer) {
  for (const BadFileCase& c : bad_files()) {
    // Every case is written over the same bad.wav, and SCOPED_TRACE names the case that fails.
    SCOPED_TRACE(c.what);
    std::shared_ptr<WavPlayer> player;
    EXPECT_EQ(WavPlayer::create(write("bad.wav", c.bytes), 0, &player), c.expected);
    // A failed create leaves the out pointer null.
    EXPECT_EQ(player, nullptr);
  }
  std::shared_ptr<WavPlayer> player;
  // Open failures pass errno through: a missing path gives ENOENT and a directory gives EISDIR.
  EXPECT_EQ(WavPlayer::create((dir_ / "missing.wav").string(), 0, &player), base::status_from_errno(ENOENT));
  EXPECT_EQ(WavPlayer::create(dir_.string(), 0, &player), base::status_from_errno(EISDIR));
}

}  // namespace
}  // namespace tvx::media
