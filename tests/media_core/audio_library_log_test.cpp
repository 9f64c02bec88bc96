// ALSA's complaints reach the stack's log at its most detailed level, formatted, instead of
// stderr.
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stack/base/log.h"
#include "stack/media/audio_library_log.h"

namespace tvx::media {
namespace {

class AudioLibraryLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Routed before the sink is set, so ALSA's error handler already points at the stack's log
    // when the tests call snd_lib_error; the sink records each line as "level sender text".
    route_audio_library_messages_to_log();
    base::log::set_sink([this](int level, std::string_view sender, std::string_view text) {
      lines_.push_back(std::to_string(level) + " " + std::string(sender) + " " + std::string(text));
    });
  }
  void TearDown() override {
    // Clearing the sink and restoring the default level keeps the captured lines and the raised
    // level from reaching later tests.
    base::log::set_sink({});
    base::log::set_level(base::log::kDefaultLevel);
  }
  std::vector<std::string> lines_;
};

TEST_F(AudioLibraryLogTest, AlsaMessagesAreLoggedAtTheMostDetailedLevel) {
  base::log::set_level(6);
  // The errno argument is appended as its system message after a colon, and file, line and
  // function come first, as the expected text shows.
  snd_lib_error("confmisc.c", 855, "parse_card", -ENOENT, "cannot find card '%d'", 0);
  snd_lib_error("pcm.c", 2666, "snd_pcm_open_noupdate", 0, "Unknown PCM %s", "sysdefault");
  EXPECT_EQ(lines_, (std::vector<std::string>{
                        "6 alsa confmisc.c:855:(parse_card) cannot find card '0': No such file or directory",
                        "6 alsa pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM sysdefault"}));
}

TEST_F(AudioLibraryLogTest, BelowThatLevelTheyAreDropped) {
  // One below the level ALSA's lines are written at (6), so the log filters them before the sink
  // sees anything.
  base::log::set_level(5);
  snd_lib_error("pcm.c", 1, "f", 0, "Unknown PCM %s", "front");
  EXPECT_TRUE(lines_.empty());
}

}  // namespace
}  // namespace tvx::media
