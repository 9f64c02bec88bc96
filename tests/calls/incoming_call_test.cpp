// Incoming calls to the main window from sipp behind the deciphering relay: ringing,
// answering with Enter, audio both ways, DTMF, the far end's hang-up, Enter in an answered
// call, a caller who gives up, a second caller while talking, and the history row of each.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/calls/call_fixture.h"

namespace tvx::app::testing {
namespace {

class IncomingCall : public CallWindowTest {
 protected:
  static unsigned received_level_of_current_call() {
    ua::CallInfo info;
    if (ua::call_get_info(app_state().current_call, &info) != base::kSuccess) return 0;
    unsigned tx = 0;
    unsigned rx = 0;
    ua::conf_get_signal_level(info.conf_slot, &tx, &rx);
    return rx;
  }

  // Rings as 1001 and is answered with Enter; returns once the call is established.
  void answer_with_enter(Tarnvox_Main& window) {
    ASSERT_TRUE(wait_until([&] { return window.item_text(IDC_CALLIN) == "1001 incoming call.."; }))
        << window.item_text(IDC_CALLIN);
    EXPECT_EQ(window.item_text(IDC_DIALNUM), "1001");
    EXPECT_EQ(window.item_text(IDC_PROGRESS), "Call Processing: Ringing");  // our own 180
    EXPECT_TRUE(window.is_item_enabled(IDC_DIAL));
    EXPECT_NE(app_state().ring_player, kNoHandle);
    // A digit before the answer has no media to go to: it is logged, and the number
    // field keeps the caller's number.
    press(window, Qt::Key_5);
    EXPECT_EQ(window.item_text(IDC_DIALNUM), "1001");
    EXPECT_TRUE(logged(".\\Tarnvox_Main", "Unable to send DTMF"));
    press(window, Qt::Key_Return);
    ASSERT_TRUE(wait_until([&] { return window.item_text(IDC_PROGRESS).starts_with("Call Established: "); }))
        << window.item_text(IDC_PROGRESS);
    EXPECT_EQ(window.item_text(IDC_CALLIN), "");
    EXPECT_FALSE(window.is_item_enabled(IDC_DIAL));
    EXPECT_FALSE(window.is_item_enabled(IDC_CALL));
    EXPECT_EQ(app_state().ring_player, kNoHandle);
    EXPECT_TRUE(window.has_timer(TIMER_CALL_CLOCK));
  }

  // Presses "1" and follows, through the tone's 100 ms, the loudest audio the bridge sends
  // to the sound device and to the call. The microphone is muted meanwhile, so that only
  // the tone can make either loud.
  struct KeyToneLevels {
    unsigned sound_device = 0;
    unsigned call = 0;
  };
  static KeyToneLevels key_tone_levels(Tarnvox_Main& window) {
    ua::CallInfo info;
    ua::call_get_info(app_state().current_call, &info);
    ua::conf_adjust_rx_level(0, 0.0f);
    press(window, Qt::Key_1);
    KeyToneLevels loudest;
    const auto end = std::chrono::steady_clock::now() + 300ms;
    while (std::chrono::steady_clock::now() < end) {
      unsigned tx = 0;
      unsigned rx = 0;
      if (ua::conf_get_signal_level(0, &tx, &rx) == base::kSuccess) loudest.sound_device = std::max(loudest.sound_device, tx);
      if (ua::conf_get_signal_level(info.conf_slot, &tx, &rx) == base::kSuccess) loudest.call = std::max(loudest.call, tx);
      wait_ms(2);
    }
    ua::conf_adjust_rx_level(0, 1.0f);
    return loudest;
  }

  // Waits for the far end's BYE (four seconds after the answer).
  static bool wait_call_end() { return wait_until([] { return app_state().current_call == kNoHandle; }, 30s); }
};

TEST_F(IncomingCall, RingsIsAnsweredWithEnterCarriesAudioAndDigitsAndEndsAtTheFarEnd) {
  MediaPeer media;
  run_window([&](Tarnvox_Main& window) {
    Caller caller = start_caller(scenario("caller.xml"), "1001", media.port());
    answer_with_enter(window);

    EXPECT_TRUE(wait_until([&] { return media.audio_packets() > 25 && received_level_of_current_call() > 0; }))
        << "sent " << media.audio_packets() << ", heard " << received_level_of_current_call();

    // Digits during the call go out as telephone events; the number field keeps its text.
    // Their key tones play on the sound device alone, never into the call.
    const KeyToneLevels levels = key_tone_levels(window);
    EXPECT_GT(levels.sound_device, 0u);
    EXPECT_EQ(levels.call, 0u);
    press(window, Qt::Key_NumberSign, Qt::ShiftModifier);
    press(window, Qt::Key_Asterisk, Qt::ShiftModifier);
    EXPECT_TRUE(wait_until([&] { return media.events() == "1#*"; })) << media.events();
    EXPECT_EQ(window.item_text(IDC_DIALNUM), "1001");
    EXPECT_NE(app_state().key_tone_slot, kNoHandle);  // the key tone plays locally

    ASSERT_TRUE(wait_call_end());
    EXPECT_EQ(window.item_text(IDC_PROGRESS), "");
    EXPECT_EQ(window.item_text(IDC_DIALNUM), "");
    EXPECT_EQ(window.item_text(IDC_CALLIN), "");
    EXPECT_TRUE(window.is_item_enabled(IDC_CALL));
    EXPECT_FALSE(window.has_timer(TIMER_CALL_CLOCK));
    EXPECT_TRUE(app_state().row_id_cells.empty());
    EXPECT_EQ(caller.sipp->wait_exit(15s), 0) << caller.sipp->describe();
  });
  // Four seconds of talk, counted from the ACK to the BYE.
  expect_one_answered_call("1001", "2", 3, 5);
}

// Enter reaches Dial also in an answered call, whose button is disabled then: Dial leaves
// the call alone, and the far end's hang-up ends it as any other.
TEST_F(IncomingCall, EnterInAnAnsweredCallLeavesItToTheFarEnd) {
  MediaPeer media;
  run_window([&](Tarnvox_Main& window) {
    Caller caller = start_caller(scenario("caller.xml"), "1001", media.port());
    answer_with_enter(window);
    const int32_t talking = app_state().current_call;
    press(window, Qt::Key_Return);
    press(window, Qt::Key_Return);
    EXPECT_EQ(app_state().current_call, talking);
    EXPECT_FALSE(logged(".\\Tarnvox_Main", "Error making/answer call"));

    ASSERT_TRUE(wait_call_end());
    EXPECT_EQ(window.item_text(IDC_PROGRESS), "");
    EXPECT_FALSE(window.has_timer(TIMER_CALL_CLOCK));
    EXPECT_TRUE(app_state().row_id_cells.empty());
    EXPECT_EQ(caller.sipp->wait_exit(15s), 0) << caller.sipp->describe();
  });
  expect_one_answered_call("1001", "2", 3, 5);
}

TEST_F(IncomingCall, CancelledWhileRingingIsAMissedCall) {
  run_window([&](Tarnvox_Main& window) {
    const unsigned idle_ports = ua::conf_port_count();
    window.show_window(ui::ShowCommand::Hide);  // in the tray
    Caller caller = start_caller("uac_cancel.xml", "");  // calls as "sipp", cancels after our 180
    ASSERT_TRUE(wait_until([&] { return window.item_text(IDC_CALLIN) == "sipp incoming call.."; }))
        << window.item_text(IDC_CALLIN);
    EXPECT_TRUE(window.is_window_visible());  // the ringing call brings the window back
    ASSERT_TRUE(wait_until([&] { return window.item_text(IDC_CALLIN) == "sipp missed call"; }))
        << window.item_text(IDC_CALLIN);
    EXPECT_EQ(app_state().current_call, kNoHandle);
    EXPECT_EQ(app_state().ring_player, kNoHandle);
    EXPECT_EQ(ua::conf_port_count(), idle_ports);  // the ring player's slot is gone too
    EXPECT_EQ(window.item_text(IDC_DIALNUM), "");
    EXPECT_EQ(window.item_text(IDC_PROGRESS), "");
    EXPECT_TRUE(app_state().row_id_cells.empty());
    EXPECT_EQ(caller.sipp->wait_exit(15s), 0) << caller.sipp->describe();
  });
  const std::vector<HistoryRowText> rows = history();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].number, "sipp");
  EXPECT_EQ(rows[0].type, "2");
  EXPECT_EQ(rows[0].answered, "0");
  EXPECT_EQ(rows[0].length, "0");
}

// Esc declines a ringing call: the stack reports its end inside the hang-up, while it is
// still the current call, so the call is cleaned up as a missed one.
TEST_F(IncomingCall, EscDeclinesARingingCall) {
  run_window([&](Tarnvox_Main& window) {
    Caller caller = start_caller(scenario("caller_declined.xml"), "1001");
    ASSERT_TRUE(wait_until([&] { return window.item_text(IDC_CALLIN) == "1001 incoming call.."; }))
        << window.item_text(IDC_CALLIN);
    press(window, Qt::Key_Escape);
    EXPECT_EQ(window.item_text(IDC_CALLIN), "1001 missed call");
    EXPECT_EQ(app_state().current_call, kNoHandle);
    EXPECT_EQ(app_state().ring_player, kNoHandle);
    EXPECT_EQ(window.item_text(IDC_DIALNUM), "");
    EXPECT_FALSE(window.is_item_enabled(IDC_DIAL));
    EXPECT_TRUE(app_state().row_id_cells.empty());
    EXPECT_EQ(caller.sipp->wait_exit(15s), 0) << caller.sipp->describe();
  });
  const std::vector<HistoryRowText> rows = history();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].answered, "0");
  EXPECT_EQ(rows[0].length, "0");
}

// The caller gives up while the window is busy elsewhere: both reports wait in the queue,
// and the call shows as missed, without ringing and without becoming current.
TEST_F(IncomingCall, EndedBeforeItsReportIsHandledIsAMissedCall) {
  run_window([&](Tarnvox_Main& window) {
    Caller caller = start_caller(scenario("caller_gives_up.xml"), "1001");
    // Blocks the UI thread: the stack's worker answers 100, the CANCEL and 487 alone.
    ASSERT_EQ(caller.sipp->wait_exit(15s), 0) << caller.sipp->describe();
    ASSERT_TRUE(wait_until([&] { return window.item_text(IDC_CALLIN) == "1001 missed call"; }))
        << window.item_text(IDC_CALLIN);
    wait_ms(200);  // the end's own report is handled too
    EXPECT_EQ(app_state().current_call, kNoHandle);
    EXPECT_EQ(app_state().ring_player, kNoHandle);
    EXPECT_FALSE(window.is_item_enabled(IDC_DIAL));
    EXPECT_TRUE(app_state().row_id_cells.empty());
  });
  const std::vector<HistoryRowText> rows = history();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].number, "1001");
  EXPECT_EQ(rows[0].answered, "0");
}

TEST_F(IncomingCall, SecondCallerWhileTalkingIsBusyAndTheFirstCallGoesOn) {
  MediaPeer media;
  run_window([&](Tarnvox_Main& window) {
    Caller first = start_caller(scenario("caller.xml"), "1001", media.port());
    answer_with_enter(window);
    const int32_t talking = app_state().current_call;

    Caller second = start_caller("uac_refused.xml", "");  // calls as "sipp", expects 486
    EXPECT_TRUE(wait_until([&] { return window.item_text(IDC_CALLIN) == "sipp missed when talking"; }))
        << window.item_text(IDC_CALLIN);
    EXPECT_EQ(second.sipp->wait_exit(15s), 0) << second.sipp->describe();
    EXPECT_TRUE(logged(".\\sip_dial_process", "busy here!"));

    EXPECT_EQ(app_state().current_call, talking);
    EXPECT_EQ(window.item_text(IDC_DIALNUM), "1001");
    EXPECT_TRUE(window.item_text(IDC_PROGRESS).starts_with("Call Established: "));
    EXPECT_EQ(app_state().ring_player, kNoHandle);
    const uint64_t packets = media.audio_packets();
    EXPECT_TRUE(wait_until([&] { return media.audio_packets() > packets + 10; }));  // audio goes on

    ASSERT_TRUE(wait_call_end());
    EXPECT_EQ(window.item_text(IDC_CALLIN), "sipp missed when talking");  // not an incoming note
    EXPECT_TRUE(app_state().row_id_cells.empty());
    EXPECT_EQ(first.sipp->wait_exit(15s), 0) << first.sipp->describe();
  });
  const std::vector<HistoryRowText> rows = history();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].number, "1001");
  EXPECT_EQ(rows[0].answered, "1");
  EXPECT_GE(std::stoi(rows[0].length), 3);
  EXPECT_EQ(rows[1].number, "sipp");
  EXPECT_EQ(rows[1].type, "2");
  EXPECT_EQ(rows[1].answered, "0");
  EXPECT_EQ(rows[1].length, "0");
}

// A row id beyond 32 bits would name row 1 once cut down: the call gets no row id, and its
// answer and length change no other row.
TEST_F(IncomingCall, RowIdBeyond32BitsChangesNoOtherRow) {
  run_sql(db_.get(),
          "insert into history(id, number, time, type, length, answered) values(1, '555', '2026-01-01 10:00:00', 1, '0', 0),"
          "(4294967296, '556', '2026-01-01 10:01:00', 1, '0', 0)");
  MediaPeer media;
  run_window([&](Tarnvox_Main& window) {
    Caller caller = start_caller(scenario("caller.xml"), "1001", media.port());
    answer_with_enter(window);
    ASSERT_TRUE(wait_call_end());
    EXPECT_EQ(caller.sipp->wait_exit(15s), 0) << caller.sipp->describe();
  });
  const std::vector<HistoryRowText> rows = history();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].id, "1");
  EXPECT_EQ(rows[0].answered, "0");
  EXPECT_EQ(rows[0].length, "0");
  EXPECT_EQ(rows[1].answered, "0");
  EXPECT_EQ(rows[2].id, "4294967297");
  EXPECT_EQ(rows[2].number, "1001");
  EXPECT_EQ(rows[2].answered, "0");  // it has no row id to update
}

}  // namespace
}  // namespace tvx::app::testing
