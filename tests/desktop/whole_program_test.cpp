// The whole program as a person uses it, on a real X server with a real sound device (a
// private sound server's null sink): it starts from its own directory with a prepared
// database and registers; a call comes in and is answered with Enter, and the far end's
// audio reaches the sound device; Esc ends it; a number typed on the digit keys is called,
// answered by the far end, and ended with Esc; the close box's question answered Yes ends
// the program. The database then holds both calls' history rows and the saved settings.
#include <gtest/gtest.h>

#include "tests/calls/media_peer.h"
#include "tests/desktop/desktop_test.h"
#include "tests/desktop/sound_server.h"

namespace tvx::desktop {
namespace {

using WholeProgram = DesktopTest;

constexpr double kFarEndToneHz = 1000.0;  // the far ends' audio: a 1 kHz tone

TEST_F(WholeProgram, RegistersAnswersHearsCallsHangsUpAndEnds) {
  if (pulseaudio_path().empty() || parec_path().empty()) GTEST_SKIP() << "no PulseAudio server or parec";
  SoundServer sound;
  ASSERT_TRUE(sound.start(scratch_.path())) << "the sound server did not start";
  SinkRecorder speaker;
  ASSERT_TRUE(speaker.start(sound, scratch_.path() / "speaker.raw"));

  // The registrar, which is also the far end of the call we place.
  app::testing::MediaPeer callee_audio;
  auto registrar = start_registrar(callee_audio.port());
  ASSERT_TRUE(registrar);
  // Levels stored as 0 load as their defaults, which shut-down saves.
  ASSERT_TRUE(dir_.sql("update system set snd_tx_level='0', snd_rx_level='0', log_level='5'"));

  program_.set_environment("PULSE_SERVER", sound.address());
  const auto main_window = start_registered_program(*registrar);
  ASSERT_TRUE(main_window);

  // A call comes in through a relay in front of the program; it rings, Enter answers it.
  app::testing::MediaPeer caller_audio;
  auto caller = call_in("2002", caller_audio.port());
  ASSERT_TRUE(caller);
  ASSERT_NO_FATAL_FAILURE(answer_with_enter(*caller, *main_window));

  // The far end's tone comes out of the sound device: most of the latest second of what
  // the program played carries it. A loaded machine may take a while to settle.
  bool heard = false;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!heard && std::chrono::steady_clock::now() < deadline) {
    heard = tone_stands_out(speaker.samples(), kFarEndToneHz, 8000, 300.0);
    if (!heard) std::this_thread::sleep_for(200ms);
  }
  EXPECT_TRUE(heard) << "the far end's tone did not reach the sound device\n" << report();
  EXPECT_GT(caller_audio.audio_packets(), 0u) << "our audio reached the caller";

  ASSERT_TRUE(desktop_.type_keys(main_window->id, {"Escape"}));
  EXPECT_TRUE(caller->wait_for_log("ended by the callee", 60s)) << caller->sipp.describe() << report();
  EXPECT_EQ(caller->sipp.wait_exit(60s), 0) << caller->sipp.describe();

  // A call placed with the digit keys, answered by the far end and ended with Esc.
  ASSERT_TRUE(desktop_.type_keys(main_window->id, {"2", "0", "0", "1", "Return"}));
  EXPECT_EQ(registrar->wait_for_log("dialled (.*)", 60s), "2001") << registrar->sipp.describe() << report();
  ASSERT_TRUE(registrar->wait_for_log("answered", 60s)) << registrar->sipp.describe() << report();
  const auto deadline_audio = std::chrono::steady_clock::now() + 30s;
  while (callee_audio.audio_packets() == 0 && std::chrono::steady_clock::now() < deadline_audio) {
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_GT(callee_audio.audio_packets(), 0u) << "our audio reached the callee";
  ASSERT_TRUE(desktop_.type_keys(main_window->id, {"Escape"}));
  EXPECT_TRUE(registrar->wait_for_log("ended by the caller", 60s)) << registrar->sipp.describe() << report();

  // The close box asks "Exit, Are you sure?"; Yes ends the program.
  ASSERT_NO_FATAL_FAILURE(close_answering_yes(*main_window));

  EXPECT_EQ(dir_.rows("select number,type,answered from history order by id"),
            (std::vector<std::vector<std::string>>{{"2002", "2", "1"}, {"2001", "1", "1"}}));
  const auto settings = dir_.rows(
      "select local_sip_port,local_rtp_port_start,snd_tx_level,snd_rx_level,log_level,microphone_dev,speaker_dev,"
      "rtp_red,first_run from system");
  EXPECT_EQ(settings, (std::vector<std::vector<std::string>>{
                          {std::to_string(dir_.sip_port()), std::to_string(dir_.rtp_port()), "30", "30", "5", "-1", "-1", "0", "0"}}));
}

}  // namespace
}  // namespace tvx::desktop
