// Calls placed from the main window with the keyboard, to sipp as registrar and called
// party behind the deciphering relay: the progress texts and answer codes in turn, the
// ringback, Enter during the ringback, Esc hanging up with the length in the row, and a
// placing the stack refuses.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/skin/skin_se.h"
#include "tests/calls/call_fixture.h"
#include "tests/store/database_lock.h"

namespace tvx::app::testing {
namespace {

class OutgoingCall : public CallWindowTest {
 protected:
  // The answer code of the last history row, or "" with none.
  std::string last_answered() {
    const std::vector<HistoryRowText> rows = history();
    return rows.empty() ? std::string() : rows.back().answered;
  }
};

TEST_F(OutgoingCall, DigitsAndEnterPlaceTheCallAndEscHangsUpWithItsLength) {
  // Skinned as the program is, so that its picture in a call shows what a person sees.
  ASSERT_EQ(skin::InstallSkinSE(TVX_SKIN_ROOT, "default", 0, 0), 1);
  MediaPeer media;
  start_callee(scenario("callee.xml"), media.port());
  run_window([&](Tarnvox_Main& window) {
    ASSERT_TRUE(wait_online()) << callee_->describe();
    type_digits(window, "2001");
    EXPECT_EQ(window.item_text(IDC_DIALNUM), "2001");
    EXPECT_TRUE(window.is_item_enabled(IDC_DIAL));
    press(window, Qt::Key_Return);
    EXPECT_NE(app_state().current_call, kNoHandle);
    EXPECT_FALSE(window.is_item_enabled(IDC_DIAL));
    EXPECT_EQ(app_state().key_tone_slot, kNoHandle);  // Dial tears the key tone down

    // 183, 180 and 200 come two seconds apart: each answer code and text in turn.
    std::vector<std::string> codes;
    std::vector<std::string> texts;
    bool rang_back = false;
    const bool established = wait_until([&] {
      const std::string code = last_answered();
      if (codes.empty() || codes.back() != code) codes.push_back(code);
      const std::string text = window.item_text(IDC_PROGRESS);
      // Between the 200 and our ACK the call is connecting; that text lasts a moment, and
      // only a poll that lands in it sees it, so it is not part of the order checked.
      if (text == "Call Processing: Connecting") return false;
      if (texts.empty() || texts.back() != text) texts.push_back(text);
      if (text == "Call Processing: Ringing" && app_state().ring_player != kNoHandle) rang_back = true;
      return text.starts_with("Call Established: ");
    });
    ASSERT_TRUE(established) << callee_->describe();
    EXPECT_EQ(codes, (std::vector<std::string>{"0", "3", "2", "1"}));
    const std::vector<std::string> expected_texts{"Call Processing: Tone", "Call Processing: Ringing",
                                                  "Call Established: 00:00:00"};
    EXPECT_TRUE(std::search(texts.begin(), texts.end(), expected_texts.begin(), expected_texts.end()) != texts.end())
        << ::testing::PrintToString(texts);
    EXPECT_TRUE(rang_back);
    EXPECT_EQ(app_state().ring_player, kNoHandle);
    EXPECT_TRUE(wait_until([&] { return media.audio_packets() > 25; }));
    save_screenshot(window, "main_window_in_call.png");

    wait_ms(2300);
    press(window, Qt::Key_Escape);
    EXPECT_EQ(app_state().current_call, kNoHandle);
    EXPECT_EQ(window.item_text(IDC_PROGRESS), "");
    EXPECT_EQ(window.item_text(IDC_DIALNUM), "");
    EXPECT_FALSE(window.is_item_enabled(IDC_DIAL));
    EXPECT_TRUE(window.is_item_enabled(IDC_CALL));
    EXPECT_FALSE(window.has_timer(TIMER_CALL_CLOCK));
    // The BYE's answer ends the call in the stack; its cell goes then.
    EXPECT_TRUE(wait_until([] { return app_state().row_id_cells.empty(); })) << callee_->describe();
  });
  skin::UnstallSkinSE();
  expect_one_answered_call("2001", "1", 2, 4);
}

// Enter during the ringback reaches Dial, whose button is disabled then: Dial leaves the
// placed call alone, which the far end's answer establishes and Esc ends with its length.
TEST_F(OutgoingCall, EnterDuringTheRingbackLeavesThePlacedCallAlone) {
  MediaPeer media;
  start_callee(scenario("callee.xml"), media.port());
  run_window([&](Tarnvox_Main& window) {
    ASSERT_TRUE(wait_online()) << callee_->describe();
    type_digits(window, "2001");
    press(window, Qt::Key_Return);
    const int32_t placed = app_state().current_call;
    ASSERT_NE(placed, kNoHandle);
    ASSERT_TRUE(wait_until([&] { return window.item_text(IDC_PROGRESS) == "Call Processing: Ringing"; }))
        << window.item_text(IDC_PROGRESS) << callee_->describe();
    press(window, Qt::Key_Return);
    EXPECT_EQ(app_state().current_call, placed);
    EXPECT_FALSE(logged(".\\Tarnvox_Main", "Error making/answer call"));

    ASSERT_TRUE(wait_until([&] { return window.item_text(IDC_PROGRESS).starts_with("Call Established: "); }))
        << window.item_text(IDC_PROGRESS) << callee_->describe();
    EXPECT_EQ(last_answered(), "1");
    wait_ms(2300);
    press(window, Qt::Key_Escape);
    EXPECT_EQ(app_state().current_call, kNoHandle);
    EXPECT_TRUE(wait_until([] { return app_state().row_id_cells.empty(); })) << callee_->describe();
  });
  expect_one_answered_call("2001", "1", 2, 4);
}

TEST_F(OutgoingCall, RepeatedRingingKeepsOneRingPlayerUntilTheCallEnds) {
  start_callee(scenario("callee_rings.xml"));
  run_window([&](Tarnvox_Main& window) {
    ASSERT_TRUE(wait_online()) << callee_->describe();
    const unsigned idle_ports = ua::conf_port_count();
    type_digits(window, "2001");
    press(window, Qt::Key_Return);
    ASSERT_TRUE(wait_until([&] { return window.item_text(IDC_PROGRESS) == "Call Processing: Ringing"; }))
        << callee_->describe();
    const int32_t player = app_state().ring_player;
    EXPECT_NE(player, kNoHandle);
    // Three 180s, 300 ms apart; the peer has sent them all once 200 more messages came.
    const uint64_t from_peer = callee_relay_->counters().from_peer;
    wait_ms(1000);
    EXPECT_GE(callee_relay_->counters().from_peer, from_peer + 2);
    EXPECT_EQ(app_state().ring_player, player);
    EXPECT_EQ(ua::conf_port_count(), idle_ports + 1);  // one ring player, nothing else

    press(window, Qt::Key_Escape);  // CANCEL, then the stack reports the end
    EXPECT_TRUE(wait_until([&] { return app_state().ring_player == kNoHandle; }));
    EXPECT_EQ(ua::conf_port_count(), idle_ports);
    EXPECT_TRUE(wait_until([] { return app_state().row_id_cells.empty(); }));
  });
  const std::vector<HistoryRowText> rows = history();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].answered, "2");
  EXPECT_EQ(rows[0].length, "0");
}

// Another process (a database browser, a backup) holds the database's lock for 1.5 s as
// the call is placed: the call's row waits for the lock and lands, and the call goes on.
TEST_F(OutgoingCall, ItsRowLandsThoughAnotherProcessHoldsTheDatabaseForAWhile) {
  start_callee(scenario("callee_rings.xml"));
  run_window([&](Tarnvox_Main& window) {
    ASSERT_TRUE(wait_online()) << callee_->describe();
    DatabaseLock lock;
    ASSERT_TRUE(lock.take_for(program_dir_ + "TVXcfgV2.dat", 1500)) << lock.describe();
    type_digits(window, "2001");
    press(window, Qt::Key_Return);
    EXPECT_NE(app_state().current_call, kNoHandle);
    ASSERT_TRUE(wait_until([&] { return window.item_text(IDC_PROGRESS) == "Call Processing: Ringing"; }))
        << callee_->describe();
    // The peer takes the CANCEL once it has sent its three 180s.
    const uint64_t from_peer = callee_relay_->counters().from_peer;
    EXPECT_TRUE(wait_until([&] { return callee_relay_->counters().from_peer >= from_peer + 2; }));
    press(window, Qt::Key_Escape);
    EXPECT_TRUE(wait_until([] { return app_state().row_id_cells.empty(); }));
  });
  const std::vector<HistoryRowText> rows = history();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].number, "2001");
  EXPECT_EQ(rows[0].type, "1");
  EXPECT_EQ(rows[0].answered, "2");
}

// The stack refuses the call (its account is gone): the row stays outgoing with answer 0
// and belongs to no call; the progress line keeps "Call Processing..".
TEST_F(OutgoingCall, PlacingRefusedByTheStackKeepsItsRowAndText) {
  start_callee(scenario("callee.xml"));
  run_window([&](Tarnvox_Main& window) {
    ASSERT_TRUE(wait_online()) << callee_->describe();
    ua::acc_del(app_state().account_slots[0].acc_id);
    type_digits(window, "2001");
    press(window, Qt::Key_Return);
    EXPECT_EQ(app_state().current_call, kNoHandle);
    EXPECT_EQ(window.item_text(IDC_PROGRESS), "Call Processing..");
    EXPECT_EQ(window.item_text(IDC_DIALNUM), "2001");
    EXPECT_TRUE(window.is_item_enabled(IDC_DIAL));
    EXPECT_TRUE(app_state().row_id_cells.empty());
    EXPECT_EQ(window.focusWidget(), window.item(IDC_HANGUP));
    EXPECT_TRUE(logged(".\\Tarnvox_Main", "Error making/answer call"));
    EXPECT_TRUE(logged(".\\Tarnvox_Main", "sip:2001@127.0.0.1:" + std::to_string(callee_relay_->port())));
  });
  const std::vector<HistoryRowText> rows = history();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].number, "2001");
  EXPECT_EQ(rows[0].type, "1");
  EXPECT_EQ(rows[0].answered, "0");
}

}  // namespace
}  // namespace tvx::app::testing
