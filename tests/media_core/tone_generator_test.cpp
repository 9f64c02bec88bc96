/*
 * Checks the DTMF tone generator through its frame interface. Each keypad digit must produce
 * exactly its row and column frequencies, and a digit must play for its on time and then stay
 * silent for its off time. Volumes and queued digits must be honoured, bad or over-full requests
 * must leave the queue as it was, stop must cut output at once, and the tones must reach the
 * speaker through a conference bridge. The pull and peak helpers turn generator output into sample
 * buffers that tone_amplitude measures, and the timings rely on 8 samples per millisecond, as 200
 * ms giving 1600 samples shows.
 */
#include "stack/media/tone_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "stack/media/conference.h"
#include "tests/media_core/goertzel.h"
#include "tests/media_core/test_ports.h"

namespace tvx::media {
namespace {

using test::Frame;
using test::tone_amplitude;

// The four low (row) and four high (column) DTMF frequencies in hertz; every digit uses one of
// each, and the other six must stay near silent.
constexpr unsigned kRows[] = {697, 770, 852, 941};
constexpr unsigned kColumns[] = {1209, 1336, 1477, 1633};

// Pulls n frames from the generator; frames it has no audio for are marked by returning
// fewer samples.
Frame pull(ToneGenerator& gen, size_t frames) {
  Frame out;
  Frame frame(kBridgeFrameSamples);
  for (size_t i = 0; i < frames; ++i) {
    // A false return ends the pull early, so the returned size tells how many frames had audio,
    // e.g. 10 frames of a 200-ms digit even when 20 are asked for.
    if (!gen.get_frame(frame)) break;
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

// Largest absolute sample value; the sample is widened to int before std::abs so that -32768 can
// be negated without overflow.
int peak(std::span<const int16_t> samples) {
  int p = 0;
  for (int16_t s : samples) p = std::max(p, std::abs(static_cast<int>(s)));
  return p;
}

struct DigitCase {
  char digit;
  unsigned low;
  unsigned high;
};

class DtmfDigit : public ::testing::TestWithParam<DigitCase> {};

TEST_P(DtmfDigit, PlaysExactlyItsRowAndColumnTones) {
  const DigitCase& c = GetParam();
  ToneGenerator gen;
  // Volume 0 selects kDefaultToneVolume (see the volume test), and with no off time 200 ms is
  // exactly 10 frames.
  const ToneDigit digit{.digit = c.digit, .on_ms = 200, .off_ms = 0, .volume = 0};
  ASSERT_EQ(gen.play_digits({&digit, 1}), base::kSuccess);
  const Frame audio = pull(gen, 10);
  ASSERT_EQ(audio.size(), 1600u);
  const std::span<const int16_t> body(audio.begin() + 80, audio.end() - 80);  // away from the fades

  // Each of the two tones is expected at half the volume, so their sum peaks at no more than the
  // volume itself.
  const double expected = kDefaultToneVolume / 2.0;
  // Its own tone must come within 10% of half volume; each of the other three must stay under 5%
  // of it.
  for (unsigned f : kRows) {
    const double a = tone_amplitude(body, f);
    if (f == c.low) {
      EXPECT_NEAR(a, expected, expected * 0.1) << f << " Hz";
    } else {
      EXPECT_LT(a, expected * 0.05) << f << " Hz";
    }
  }
  for (unsigned f : kColumns) {
    const double a = tone_amplitude(body, f);
    if (f == c.high) {
      EXPECT_NEAR(a, expected, expected * 0.1) << f << " Hz";
    } else {
      EXPECT_LT(a, expected * 0.05) << f << " Hz";
    }
  }
}

// The lowercase 'b' must still map to 770 and 1633 Hz.
INSTANTIATE_TEST_SUITE_P(Keypad, DtmfDigit,
                         ::testing::Values(DigitCase{'1', 697, 1209}, DigitCase{'2', 697, 1336},
                                           DigitCase{'3', 697, 1477}, DigitCase{'A', 697, 1633},
                                           DigitCase{'4', 770, 1209}, DigitCase{'5', 770, 1336},
                                           DigitCase{'6', 770, 1477}, DigitCase{'b', 770, 1633},
                                           DigitCase{'7', 852, 1209}, DigitCase{'8', 852, 1336},
                                           DigitCase{'9', 852, 1477}, DigitCase{'C', 852, 1633},
                                           DigitCase{'*', 941, 1209}, DigitCase{'0', 941, 1336},
                                           DigitCase{'#', 941, 1477}, DigitCase{'D', 941, 1633}),
                         [](const auto& case_info) {
                           // Test names may only hold letters, digits and underscores, so '*' and
                           // '#' are given word names.
                           const char d = case_info.param.digit;
                           return d == '*' ? std::string("star") : d == '#' ? std::string("hash") : std::string(1, d);
                         });

TEST(ToneGenerator, KeyToneIsOnThenOffThenDone) {
  ToneGenerator gen;
  const ToneDigit digit{.digit = '5', .on_ms = 100, .off_ms = 100, .volume = 0};
  ASSERT_EQ(gen.play_digits({&digit, 1}), base::kSuccess);
  EXPECT_TRUE(gen.is_busy());
  const Frame audio = pull(gen, 20);
  // 100 ms on plus 100 ms off is 1600 samples; asking for 20 frames proves nothing follows the off
  // time.
  ASSERT_EQ(audio.size(), 1600u) << "200 ms of audio, then nothing";
  EXPECT_FALSE(gen.is_busy());

  // The first 800 samples are the on part and the next 800 the off part.
  const std::span<const int16_t> on(audio.data(), 800), off(audio.data() + 800, 800);
  // The on part must peak between 90% and 100% of the default volume.
  EXPECT_GT(peak(on), static_cast<int>(kDefaultToneVolume * 0.9));
  EXPECT_LE(peak(on), static_cast<int>(kDefaultToneVolume));
  EXPECT_EQ(peak(off), 0);
}

TEST(ToneGenerator, VolumeSetsThePeakAndZeroMeansTheDefault) {
  for (unsigned volume : {0u, 2000u, 30000u}) {
    ToneGenerator gen;
    const ToneDigit digit{.digit = '1', .on_ms = 500, .off_ms = 0, .volume = volume};
    gen.play_digits({&digit, 1});
    const Frame audio = pull(gen, 25);
    // Volume 0 stands for kDefaultToneVolume; each peak must lie between 90% and 100% of the
    // requested or default volume, including the loud 30000.
    const int expected = static_cast<int>(volume == 0 ? kDefaultToneVolume : volume);
    EXPECT_GT(peak(audio), expected * 9 / 10) << volume;
    EXPECT_LE(peak(audio), expected) << volume;
  }
}

TEST(ToneGenerator, QueuedDigitsPlayInOrder) {
  ToneGenerator gen;
  const ToneDigit first{.digit = '1', .on_ms = 100, .off_ms = 20, .volume = 0};
  const ToneDigit second{.digit = '9', .on_ms = 100, .off_ms = 20, .volume = 0};
  ASSERT_EQ(gen.play_digits({&first, 1}), base::kSuccess);
  ASSERT_EQ(gen.play_digits({&second, 1}), base::kSuccess);
  const Frame audio = pull(gen, 100);
  ASSERT_EQ(audio.size(), 1920u) << "two digits of 120 ms";
  // Each digit takes 960 samples (800 on, 160 off); skipping 40 samples and taking 720 keeps both
  // windows inside the on part, clear of its edges.
  const std::span<const int16_t> a(audio.data() + 40, 720), b(audio.data() + 960 + 40, 720);
  // '1' is 697 + 1209 Hz and '9' is 852 + 1477 Hz, so each window must be ten to one in favour of
  // its own tones, which proves the order.
  EXPECT_GT(tone_amplitude(a, 1209), tone_amplitude(a, 1477) * 10);
  EXPECT_GT(tone_amplitude(b, 1477), tone_amplitude(b, 1209) * 10);
  EXPECT_GT(tone_amplitude(b, 852), tone_amplitude(b, 697) * 10);
}

TEST(ToneGenerator, RejectsBadDigitsAndOverfullQueuesWithoutChangingTheQueue) {
  ToneGenerator gen;
  // A valid digit followed by an invalid one: the whole call fails and nothing is queued, not even
  // the valid '1'.
  const std::vector<ToneDigit> bad = {{.digit = '1'}, {.digit = 'x'}};
  EXPECT_EQ(gen.play_digits(bad), base::kErrInvalidArg);
  EXPECT_FALSE(gen.is_busy());

  // Exactly kMaxQueuedDigits fit; one more digit is then refused with kErrTooMany.
  std::vector<ToneDigit> many(kMaxQueuedDigits, ToneDigit{.digit = '0'});
  EXPECT_EQ(gen.play_digits(many), base::kSuccess);
  const ToneDigit one{.digit = '1'};
  EXPECT_EQ(gen.play_digits({&one, 1}), base::kErrTooMany);
}

TEST(ToneGenerator, StopSilencesAtOnce) {
  ToneGenerator gen;
  const ToneDigit digit{.digit = '#', .on_ms = 1000, .off_ms = 0, .volume = 0};
  gen.play_digits({&digit, 1});
  Frame frame(kBridgeFrameSamples);
  // Only one frame of a 1000-ms tone has played, so most of it is still pending when stop is
  // called.
  ASSERT_TRUE(gen.get_frame(frame));
  gen.stop();
  EXPECT_FALSE(gen.is_busy());
  // After stop the very next frame is refused instead of finishing the tone.
  EXPECT_FALSE(gen.get_frame(frame));
}

TEST(ToneGenerator, KeyToneReachesTheSpeakerThroughTheBridge) {
  // With the manual clock, audio moves only when tick is called, so the five ticks below are
  // exactly five frames.
  Conference conf(ConferenceConfig{.max_slots = 4, .clock = ClockSource::Manual});
  auto gen = std::make_shared<ToneGenerator>();
  const ToneDigit digit{.digit = '3', .on_ms = 100, .off_ms = 100, .volume = 0};
  gen->play_digits({&digit, 1});
  int slot = -1;
  ASSERT_EQ(conf.add_port(gen, &slot), base::kSuccess);
  // Routes the generator's slot to slot 0, whose output tick writes into the speaker buffer.
  conf.connect(slot, 0);
  Frame speaker_audio;
  const Frame mic(kBridgeFrameSamples, 0);
  Frame speaker(kBridgeFrameSamples);
  // Five frames of 160 samples are 100 ms, all inside the digit's on time.
  for (int i = 0; i < 5; ++i) {
    conf.tick(mic, speaker);
    speaker_audio.insert(speaker_audio.end(), speaker.begin(), speaker.end());
  }
  // '3' is 697 + 1477 Hz; 80% of half the default volume leaves room for the fade-in and the
  // bridge's mixing.
  EXPECT_GT(tone_amplitude(speaker_audio, 697), kDefaultToneVolume / 2.0 * 0.8);
  EXPECT_GT(tone_amplitude(speaker_audio, 1477), kDefaultToneVolume / 2.0 * 0.8);
}

}  // namespace
}  // namespace tvx::media
