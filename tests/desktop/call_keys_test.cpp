// Enter during a call on a real X server, with real far ends (sipp behind the deciphering
// relay): Enter reaches Dial whatever the Dial button's state, and Dial answers only an
// incoming call still ringing. Pressed twice more in an answered call, or during the
// ringback of a call we placed, it leaves the call alone: the call goes on, Esc ends it with
// a BYE, and its history row has answered 1 and its length.
#include <gtest/gtest.h>

#include <thread>

#include "tests/calls/media_peer.h"
#include "tests/desktop/desktop_test.h"

namespace tvx::desktop {
namespace {

using CallKeys = DesktopTest;

// Long enough that a call's length comes to at least a whole second.
constexpr auto kTalk = 2500ms;

TEST_F(CallKeys, EnterInAnAnsweredCallAndDuringTheRingbackLeavesTheCallAlone) {
  // The registrar, which is also the far end of the call we place: it rings two seconds.
  app::testing::MediaPeer callee_audio;
  auto registrar = start_registrar(callee_audio.port());
  ASSERT_TRUE(registrar);
  const auto main_window = start_registered_program(*registrar);
  ASSERT_TRUE(main_window);

  // A call comes in; Enter answers it; Enter twice more; Esc ends it.
  app::testing::MediaPeer caller_audio;
  auto caller = call_in("2002", caller_audio.port());
  ASSERT_TRUE(caller);
  ASSERT_NO_FATAL_FAILURE(answer_with_enter(*caller, *main_window));
  ASSERT_TRUE(desktop_.type_keys(main_window->id, {"Return", "Return"}));
  std::this_thread::sleep_for(kTalk);
  ASSERT_TRUE(desktop_.type_keys(main_window->id, {"Escape"}));
  EXPECT_TRUE(caller->wait_for_log("ended by the callee", 60s)) << caller->sipp.describe() << report();
  EXPECT_EQ(caller->sipp.wait_exit(60s), 0) << caller->sipp.describe();

  // A call placed with the keys; Enter while it rings back; the far end answers; Esc ends it.
  ASSERT_TRUE(desktop_.type_keys(main_window->id, {"2", "0", "0", "1", "Return"}));
  ASSERT_TRUE(registrar->wait_for_log("ringing", 60s)) << registrar->sipp.describe() << report();
  ASSERT_TRUE(desktop_.type_keys(main_window->id, {"Return"}));
  ASSERT_TRUE(registrar->wait_for_log("answered", 60s)) << registrar->sipp.describe() << report();
  std::this_thread::sleep_for(kTalk);
  ASSERT_TRUE(desktop_.type_keys(main_window->id, {"Escape"}));
  EXPECT_TRUE(registrar->wait_for_log("ended by the caller", 60s)) << registrar->sipp.describe() << report();

  ASSERT_NO_FATAL_FAILURE(close_answering_yes(*main_window));
  EXPECT_FALSE(wait_for_program_log("Error making/answer call", 0s)) << report();

  // Both calls were answered and each row holds its length (whole seconds of talk).
  const auto rows = dir_.rows("select number,type,answered,cast(length as integer) >= 1 from history order by id");
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"2002", "2", "1", "1"}, {"2001", "1", "1", "1"}}))
      << report();
}

}  // namespace
}  // namespace tvx::desktop
