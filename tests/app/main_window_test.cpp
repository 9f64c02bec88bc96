// The softphone's main window in this process, on Qt's offscreen platform: start-up from a
// temporary program directory with a prepared database and the real stack on free ports,
// the window's handlers, the tray balloon's rules, and shut-down.
#include <gtest/gtest.h>

#include <QScreen>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/shell/resource_ids.h"
#include "platform/skin/skin_se.h"
#include "platform/ui/popup_menu.h"
#include "platform/ui/resources.h"
#include "stack/media/endpoint.h"
#include "stack/media/tone_generator.h"
#include "stack/ua/ua_internal.h"
#include "tests/app/key_tone.h"
#include "tests/app/window_fixture.h"

namespace tvx::app {
namespace {

using testing::extension;
using testing::HeldPorts;
using testing::wait_ms;
using MainWindowTest = testing::WindowTest;

TEST_F(MainWindowTest, StartsFromThePreparedDatabaseAndShutsDown) {
  // A second row is added to system. The shutdown below leaves exactly one.
  testing::run_sql(db_.get(), "insert into system(local_sip_port) values('1')");  // a second row
  set_system("snd_tx_level", 55);
  set_system("snd_rx_level", 0);
  const int code = run_window([&](Tarnvox_Main& window) {
    const AppState& state = app_state();
    EXPECT_EQ(state.app_dir, dir_.dir_with_separator());
    // The streamed message is only built when the expectation fails, which means boxes_ is not
    // empty then, so front() has an element.
    EXPECT_TRUE(boxes_.empty()) << boxes_.front().text;
    EXPECT_EQ(state.settings.snd_tx_level, 55);
    // A stored level of 0 is replaced by the default of 30, and the microphone slider shows that
    // value.
    EXPECT_EQ(state.settings.snd_rx_level, 30);  // 0 takes the default
    // The speaker slider shows snd_tx_level and the microphone slider shows snd_rx_level.
    EXPECT_EQ(window.slider(IDC_SPK_SLIDER)->pos(), 55);
    EXPECT_EQ(window.slider(IDC_MIC_SLIDER)->pos(), 30);
    EXPECT_EQ(window.slider(IDC_MIC_SLIDER)->maximum(), 100);
    EXPECT_FALSE(testing::udp_port_free(sip_ports_.base()));  // the SIP transport
    EXPECT_FALSE(testing::udp_port_free(rtp_ports_.base()));  // the media transports
    EXPECT_TRUE(window.has_timer(TIMER_STATUS));
    EXPECT_FALSE(window.has_timer(TIMER_CALL_CLOCK));
    EXPECT_TRUE(window.tray_icon().is_added());
    EXPECT_EQ(window.layered_alpha(), 240);
    EXPECT_TRUE(window.is_topmost());
    EXPECT_TRUE(window.is_window_visible());
    EXPECT_FALSE(window.is_item_enabled(IDC_DIAL));
    EXPECT_EQ(app_state().key_tone_slot, kNoHandle);
    EXPECT_TRUE(std::filesystem::exists(dir_.path() / "tvx_log.dat"));
    save_screenshot(window, "main_window_idle.png");
  });
  // Shutdown ends the window's modal run with kIdCancel, and the stack is destroyed by then.
  EXPECT_EQ(code, ui::kIdCancel);
  EXPECT_FALSE(ua::is_created());
  EXPECT_EQ(configure_runs_, 0);
  // One row, the settings in column order.
  EXPECT_EQ(query("select count(*) from system"), std::vector<std::string>{"1"});
  // The row saved at shutdown holds the ports this run used, the two levels, and the values the
  // fixture leaves for the other columns.
  EXPECT_EQ(query("select local_sip_port || ',' || local_rtp_port_start || ',' || snd_tx_level || ',' || "
                  "snd_rx_level || ',' || log_level || ',' || microphone_dev || ',' || speaker_dev || ',' || "
                  "rtp_red || ',' || first_run from system"),
            std::vector<std::string>{std::to_string(sip_ports_.base()) + "," + std::to_string(rtp_ports_.base()) +
                                     ",55,30,4,-1,-1,0,0"});
}

// On a first run, the getting-started box comes first, then Configure runs once and first_run is
// cleared. The saved row keeps it at 0.
TEST_F(MainWindowTest, FirstRunShowsTheHelpThenConfigureAndIsSavedAsDone) {
  set_system("first_run", 1);
  run_window([&](Tarnvox_Main&) {
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, text::kGettingStarted);
    EXPECT_EQ(boxes_[0].caption, text::kAppTitle);
    EXPECT_EQ(boxes_[0].flags, ui::mb::kIconInformation);
    EXPECT_EQ(configure_runs_, 1);
    EXPECT_FALSE(app_state().settings.first_run);
  });
  EXPECT_EQ(query("select first_run from system"), std::vector<std::string>{"0"});
}

// The help text has eight lines and no trailing newline. Its address lines are indented by 15
// spaces and end in the port 8060.
TEST_F(MainWindowTest, TheGettingStartedTextReadsAsWritten) {
  const std::string text = text::kGettingStarted;
  std::vector<std::string> lines;
  std::stringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(lines[0], "o  Right click to select \"Configure\".");
  EXPECT_EQ(lines[2], std::string(15, ' ') + "192.168.6.1:8060");
  EXPECT_EQ(lines[3].substr(0, 16), std::string(15, ' ') + "p");
  EXPECT_TRUE(lines[3].ends_with(":8060"));
  EXPECT_EQ(lines[6], "o   If you hear noises, try disable \"Media transmission Enhanced\" in \"Advanced\".");
  EXPECT_EQ(lines[7], "o  Only keys 0 \xE2\x80\xA6 9 * # BS ESC ENT can be used for dialing.");
}

// The fixture keeps the first SIP port busy. The question is asked and, with the fixture's default
// answer, the start goes on using the next port.
TEST_F(MainWindowTest, SipPortInUseAsksAndGoesOnWithTheNextPort) {
  sip_ports_taken_ = 1;
  run_window([&](Tarnvox_Main&) {
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, text::kPortInUseQuestion);
    EXPECT_EQ(boxes_[0].caption, "");
    EXPECT_EQ(boxes_[0].flags, ui::mb::kYesNo | ui::mb::kIconQuestion);
    EXPECT_FALSE(testing::udp_port_free(static_cast<uint16_t>(sip_ports_.base() + 1)));
    EXPECT_EQ(app_state().settings.local_sip_port, sip_ports_.base());
  });
  // The port found serves this run only.
  EXPECT_EQ(query("select local_sip_port from system"), std::vector<std::string>{std::to_string(sip_ports_.base())});
}

// Answering No to the port question ends the start with exit code 1, after the stack has been
// destroyed.
TEST_F(MainWindowTest, SipPortInUseAndNoEndsTheProgram) {
  sip_ports_taken_ = 1;
  yes_no_answer_ = ui::kIdNo;
  EXPECT_EQ(run_window_expecting_exit(), 1);
  EXPECT_EQ(box_texts(), std::vector<std::string>{text::kPortInUseQuestion});
  EXPECT_FALSE(ua::is_created());
}

// When the configured port and every retry are busy, the start goes on without a box and without a
// SIP transport.
TEST_F(MainWindowTest, SipPortAndTheTenAfterItInUseGoesOnSilentlyWithoutTransport) {
  sip_ports_taken_ = 1 + kSipPortRetries;
  run_window([&](Tarnvox_Main& window) {
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(window.tray_icon().is_added());
    EXPECT_TRUE(window.has_timer(TIMER_STATUS));
    // The stack has no SIP transport: it still takes one.
    HeldPorts spare(1);
    spare.release();
    ua::TransportConfig cfg;
    cfg.port = spare.base();
    EXPECT_EQ(ua::transport_create_udp(cfg, nullptr), base::kSuccess);
  });
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(MainWindowTest, ADatabaseThatCannotBeOpenedEndsTheProgram) {
  // A program directory that does not exist: neither the ring file nor the database can be
  // made there.
  program_dir_ = dir_.dir_with_separator() + "missing/";
  // Without a readable database the start ends with code 1. Its only box is the same one shown for
  // a broken database.
  EXPECT_EQ(run_window_expecting_exit(), 1);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "Missing config data!");
  EXPECT_EQ(boxes_[0].caption, text::kAppTitle);
  EXPECT_EQ(boxes_[0].flags, ui::mb::kOk);
  EXPECT_FALSE(ua::is_created());
}


TEST_F(MainWindowTest, StatusLineShowsTheDefaultExtensionEverySecond) {
  run_window([&](Tarnvox_Main& window) {
    AppState& state = app_state();
    // The wait covers the status timer's first tick, which fills the line before any default
    // extension exists.
    wait_ms(1100);  // the first tick of the status timer
    EXPECT_EQ(window.item_text(IDC_STATUS), "N/A");
    EXPECT_TRUE(window.is_item_enabled(IDC_REG));
    save_screenshot(window, "main_window_idle_status.png");

    // While the default extension is not online, the line shows "user, status" and the register
    // button stays enabled. Once it is online, only the user is shown and the button is disabled.
    state.account_slots[2] = extension("1003", "Registering..", false, true);
    state.default_slot = 2;
    window.timer_message(TIMER_STATUS);
    EXPECT_EQ(window.item_text(IDC_STATUS), "1003, Registering..");
    EXPECT_TRUE(window.is_item_enabled(IDC_REG));

    state.account_slots[2].online = true;
    state.account_slots[2].status = "Online";
    window.timer_message(TIMER_STATUS);
    EXPECT_EQ(window.item_text(IDC_STATUS), "1003");
    EXPECT_FALSE(window.is_item_enabled(IDC_REG));

    // With no default slot, the line goes back to "N/A".
    state.default_slot = kNoHandle;
    window.timer_message(TIMER_STATUS);
    EXPECT_EQ(window.item_text(IDC_STATUS), "N/A");
    EXPECT_TRUE(window.is_item_enabled(IDC_REG));
  });
}

TEST_F(MainWindowTest, CallClockCountsAndShowsTheEstablishedTime) {
  run_window([&](Tarnvox_Main& window) {
    AppState& state = app_state();
    // One tick adds a second: 59 becomes 60 and is shown as 00:01:00.
    state.call_seconds = 59;
    window.timer_message(TIMER_CALL_CLOCK);
    EXPECT_EQ(state.call_seconds, 60);
    EXPECT_EQ(window.item_text(IDC_PROGRESS), "Call Established: 00:01:00");
    window.set_item_text(IDC_PROGRESS, "kept");
    // An unknown timer id changes neither the counter nor the progress text.
    window.timer_message(3);  // no such timer: nothing
    EXPECT_EQ(state.call_seconds, 60);
    EXPECT_EQ(window.item_text(IDC_PROGRESS), "kept");
  });
}

TEST_F(MainWindowTest, SlidersSetTheLevelsThatShutDownSaves) {
  run_window([&](Tarnvox_Main& window) {
    const Settings& settings = app_state().settings;
    window.slider(IDC_SPK_SLIDER)->set_pos(70);
    // A scroll from the speaker slider sets snd_tx_level and one from the microphone slider sets
    // snd_rx_level. A scroll from any other control is ignored.
    window.notify(ui::NotifyInfo{ui::Notify::Scroll, IDC_SPK_SLIDER, -1, {}});
    window.slider(IDC_MIC_SLIDER)->set_pos(0);
    window.notify(ui::NotifyInfo{ui::Notify::Scroll, IDC_MIC_SLIDER, -1, {}});
    EXPECT_EQ(settings.snd_tx_level, 70);
    EXPECT_EQ(settings.snd_rx_level, 0);
    window.notify(ui::NotifyInfo{ui::Notify::Scroll, IDC_DIAL, -1, {}});  // another sender: nothing
    EXPECT_EQ(settings.snd_tx_level, 70);
  });
  // Shutdown saves the levels as last set by the sliders.
  EXPECT_EQ(query("select snd_tx_level || ',' || snd_rx_level from system"), std::vector<std::string>{"70,0"});
}

// The speaker slider scales what the bridge sends to the sound device (slot 0): a key
// tone connected there is silenced at 0 and grows with the slider.
TEST_F(MainWindowTest, SpeakerSliderScalesWhatTheSoundDeviceGets) {
  run_window([&](Tarnvox_Main& window) {
    // The pool is declared before the tone is made, so it is destroyed last, after the tone's slot
    // has been removed at the end of the lambda.
    const std::unique_ptr<base::Pool> pool = ua::pool_create("tone", 1000, 1000);
    int slot = kNoHandle;
    ASSERT_NO_FATAL_FAILURE(testing::play_key_tone_to_sound_device(*pool, &slot));

    // Moves the slider, then waits (up to 3 s, the bridge's clock may lag under load)
    // until the speaker's signal level meets `expected`; returns the last level read.
    auto level_at = [&](int position, const std::function<bool(unsigned)>& expected) {
      // Moving the slider alone does nothing: the scroll notice is what reaches the handler.
      window.slider(IDC_SPK_SLIDER)->set_pos(position);
      window.notify(ui::NotifyInfo{ui::Notify::Scroll, IDC_SPK_SLIDER, -1, {}});
      unsigned tx = 0;
      unsigned rx = 0;
      // The level is read every 20 ms, at most 150 times, and the loop stops early once `expected`
      // holds.
      for (int waited = 0; waited < 3000; waited += 20) {
        wait_ms(20);
        EXPECT_EQ(ua::conf_get_signal_level(0, &tx, &rx), base::kSuccess);
        if (expected(tx)) break;
      }
      return tx;
    };
    // At 30 the device gets some signal, at 0 it gets none, and at 100 it gets more than at 30.
    const unsigned normal = level_at(30, [](unsigned tx) { return tx > 0; });
    EXPECT_GT(normal, 0u);
    EXPECT_EQ(level_at(0, [](unsigned tx) { return tx == 0; }), 0u);
    EXPECT_GT(level_at(100, [normal](unsigned tx) { return tx > normal; }), normal);
    EXPECT_EQ(app_state().settings.snd_tx_level, 100);

    // The slot is disconnected and removed while the pool holding the generator is still alive.
    ua::conf_disconnect(slot, 0);
    ua::conf_remove_port(slot);
  });
}

TEST_F(MainWindowTest, ConfigureMovesTheSlidersUnlessBothLevelsAreZero) {
  run_window([&](Tarnvox_Main& window) {
    Settings& settings = app_state().settings;
    // When Configure returns, the sliders take the stored levels unless both are 0. Here one of
    // them is not 0, so they move.
    settings.snd_rx_level = 40;
    settings.snd_tx_level = 0;
    window.send_command(ID_CONFIGURE);
    EXPECT_EQ(configure_runs_, 1);
    EXPECT_EQ(window.slider(IDC_MIC_SLIDER)->pos(), 40);
    EXPECT_EQ(window.slider(IDC_SPK_SLIDER)->pos(), 0);

    settings.snd_rx_level = 0;
    window.send_command(ID_CONFIGURE);
    EXPECT_EQ(configure_runs_, 2);
    // With both levels at 0, the sliders keep their previous positions.
    EXPECT_EQ(window.slider(IDC_MIC_SLIDER)->pos(), 40);  // both 0: the sliders stay
  });
}

TEST_F(MainWindowTest, ClickOnTheIncomingNoteTakesTheNumber) {
  run_window([&](Tarnvox_Main& window) {
    // Clicking the note copies "1001", the part before the first space, into the dial field,
    // enables Dial and clears the note.
    window.set_item_text(IDC_CALLIN, "1001 missed call");
    window.notify(ui::NotifyInfo{ui::Notify::Clicked, IDC_CALLIN, -1, {}});
    EXPECT_EQ(window.item_text(IDC_DIALNUM), "1001");
    EXPECT_TRUE(window.is_item_enabled(IDC_DIAL));
    EXPECT_EQ(window.item_text(IDC_CALLIN), "");

    window.set_item_text(IDC_DIALNUM, "");
    window.set_item_text(IDC_CALLIN, "1001 missed call");
    // While a call is current, the click leaves both fields untouched.
    app_state().current_call = 0;  // a call is current: nothing happens
    window.notify(ui::NotifyInfo{ui::Notify::Clicked, IDC_CALLIN, -1, {}});
    EXPECT_EQ(window.item_text(IDC_CALLIN), "1001 missed call");
    EXPECT_EQ(window.item_text(IDC_DIALNUM), "");
    app_state().current_call = kNoHandle;
  });
}

TEST_F(MainWindowTest, HelpAboutAndGettingStartedBoxes) {
  run_window([&](Tarnvox_Main& window) {
    // The help button, About and Getting Started each show a box, all with the same caption.
    window.notify(ui::NotifyInfo{ui::Notify::Clicked, IDC_HELP, -1, {}});
    window.send_command(ID_ABOUT);
    window.send_command(ID_GETTING_STARTED);
    ASSERT_EQ(boxes_.size(), 3u);
    EXPECT_EQ(boxes_[0].text,
              "o  Right click to pop-up menu for configuration.\no  Accept key 0,..9, *, #, Backspace, Enter, Esc.");
    EXPECT_EQ(boxes_[0].flags, ui::mb::kOk);
    EXPECT_EQ(boxes_[1].flags, ui::mb::kIconInformation);
    EXPECT_EQ(boxes_[2].text, text::kGettingStarted);
    EXPECT_EQ(boxes_[2].flags, ui::mb::kIconInformation);
    for (const auto& box : boxes_) EXPECT_EQ(box.caption, "CORVANE Softphone KDR Z28");
  });
}

TEST_F(MainWindowTest, TrayBalloonWaitsUntilTheWelcomeHasGone) {
  run_window([&](Tarnvox_Main& window) {
    ui::TrayIcon& tray = window.tray_icon();
    // The tray record is a reference, so later events are read through it without fetching it
    // again.
    const ui::NotifyIconData& record = tray.record();
    EXPECT_EQ(record.id, 128u);
    EXPECT_EQ(record.flags, ui::nif::kMessage | ui::nif::kIcon | ui::nif::kTip | ui::nif::kInfo);
    EXPECT_EQ(record.callback_message, 0x8800u);
    EXPECT_EQ(record.tip, "CORVANE KDR Z28 V1.0.5");
    EXPECT_EQ(record.info_title, "CORVANE KDR Z28 V1.0.5");
    EXPECT_EQ(record.info, text::kTrayWelcome);
    EXPECT_EQ(record.timeout_seconds, 3u);
    EXPECT_EQ(record.info_flags, ui::niif::kInfo);
    EXPECT_TRUE(window.balloon_shown());

    AppState& state = app_state();
    state.account_slots[0] = extension("1001", "Online", true, true);
    state.account_slots[1] = extension("1002", "Not Found", false, false);
    // While the welcome balloon is up, a mouse move does not replace it.
    tray.deliver(ui::TrayEvent::MouseMove);  // the welcome is still up
    EXPECT_EQ(record.info, text::kTrayWelcome);

    // Once the balloon times out, the next mouse move shows one line per extension with its
    // status.
    tray.deliver(ui::TrayEvent::BalloonTimeout);
    EXPECT_FALSE(window.balloon_shown());
    tray.deliver(ui::TrayEvent::MouseMove);
    EXPECT_EQ(record.info, "1001@10.0.0.5:8060 Online [*Default]\n1002@10.0.0.5:8060 Not Found \n");
    EXPECT_TRUE(window.balloon_shown());
    ASSERT_EQ(tray.balloons().size(), 2u);

    state.account_slots[1].status = "Online";
    // While a status balloon is showing, a mouse move adds no new balloon even if a status has
    // changed.
    tray.deliver(ui::TrayEvent::MouseMove);  // the states' balloon is up: no refresh
    EXPECT_EQ(tray.balloons().size(), 2u);

    // A click on the balloon closes it too, so the next mouse move shows the new statuses.
    tray.deliver(ui::TrayEvent::BalloonClick);
    EXPECT_FALSE(window.balloon_shown());
    tray.deliver(ui::TrayEvent::MouseMove);
    EXPECT_EQ(tray.balloons().size(), 3u);
    EXPECT_EQ(tray.balloons().back().text, "1001@10.0.0.5:8060 Online [*Default]\n1002@10.0.0.5:8060 Online \n");
  });
}

TEST_F(MainWindowTest, RightClickOnTheTrayIconOpensTheMenu) {
  std::vector<ui::MenuItem> items;
  unsigned menu_flags = 0;
  ui::Dialog* owner = nullptr;
  // The chooser records what the menu would show and picks About in place of a user.
  const ui::PopupMenuChooser previous = ui::set_popup_menu_chooser([&](const ui::PopupMenuRequest& request) {
    items = request.menu->items();
    menu_flags = request.flags;
    owner = request.owner;
    return ID_ABOUT;
  });
  run_window([&](Tarnvox_Main& window) {
    window.tray_icon().deliver(ui::TrayEvent::BalloonTimeout);
    window.tray_icon().deliver(ui::TrayEvent::RightButtonUp);
    // Opening the menu marks a balloon as shown, so a mouse move does not refresh it right after.
    EXPECT_TRUE(window.balloon_shown());  // a refresh waits again
    EXPECT_EQ(owner, &window);
    EXPECT_EQ(menu_flags, ui::tpm::kRightButton);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].command, ID_CONFIGURE);
    EXPECT_EQ(items[0].text, "&Configure");
    EXPECT_EQ(items[1].command, ID_ABOUT);
    EXPECT_EQ(items[1].text, "&About");
    EXPECT_TRUE(items[2].separator);
    EXPECT_EQ(items[3].command, ID_QUIT);
    EXPECT_EQ(items[3].text, "&Quit");
    ASSERT_EQ(boxes_.size(), 1u);  // the pick reached the window
    EXPECT_EQ(boxes_[0].flags, ui::mb::kIconInformation);
  });
  ui::set_popup_menu_chooser(previous);
}

TEST_F(MainWindowTest, MinimiseHidesAndATrayClickRestoresCentred) {
  run_window([&](Tarnvox_Main& window) {
    // Minimising hides the window instead of minimising it.
    window.send_sys_command(ui::SysCommand::Minimize);
    EXPECT_FALSE(window.is_window_visible());
    EXPECT_FALSE(window.isMinimized());

    window.move(0, 0);
    // A left click on the tray icon while hidden shows the window again, centred on the screen
    // within 2 px, with focus on the hang-up button and no balloon. The same click while visible
    // hides it.
    window.tray_icon().deliver(ui::TrayEvent::LeftButtonDown);
    EXPECT_TRUE(window.is_window_visible());
    EXPECT_FALSE(window.balloon_shown());
    const QRect screen = window.screen()->availableGeometry();
    EXPECT_LE((window.frameGeometry().center() - screen.center()).manhattanLength(), 2);
    EXPECT_EQ(window.focusWidget(), window.item(IDC_HANGUP));

    window.tray_icon().deliver(ui::TrayEvent::LeftButtonDown);  // visible: hides
    EXPECT_FALSE(window.is_window_visible());
    window.tray_icon().deliver(ui::TrayEvent::LeftButtonDown);
    EXPECT_TRUE(window.is_window_visible());
  });
}

TEST_F(MainWindowTest, CloseAsksFirstAndNoKeepsRunning) {
  run_window([&](Tarnvox_Main& window) {
    yes_no_answer_ = ui::kIdNo;
    // Close asks first. No keeps the window and the stack running.
    window.send_sys_command(ui::SysCommand::Close);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "Exit, Are you sure?");
    EXPECT_EQ(boxes_[0].caption, "");
    EXPECT_EQ(boxes_[0].flags, ui::mb::kYesNo | ui::mb::kIconQuestion);
    EXPECT_FALSE(window.is_shut_down());
    EXPECT_TRUE(ua::is_created());

    yes_no_answer_ = ui::kIdYes;
    // Yes shuts down: the stack is destroyed and the tray icon removed.
    window.send_sys_command(ui::SysCommand::Close);
    EXPECT_TRUE(window.is_shut_down());
    EXPECT_FALSE(ua::is_created());
    EXPECT_FALSE(window.tray_icon().is_added());
  });
}

TEST_F(MainWindowTest, QuitFromTheMenuEndsWithoutAQuestion) {
  const ui::PopupMenuChooser previous =
      ui::set_popup_menu_chooser([](const ui::PopupMenuRequest&) { return ID_QUIT; });
  const int code = run_window([&](Tarnvox_Main& window) {
    // Quit from the menu shuts down at once, without a question box.
    window.tray_icon().deliver(ui::TrayEvent::RightButtonUp);  // the menu; Quit is picked
    EXPECT_TRUE(window.is_shut_down());
    EXPECT_FALSE(ua::is_created());
  });
  EXPECT_EQ(code, ui::kIdCancel);
  EXPECT_TRUE(boxes_.empty());
  ui::set_popup_menu_chooser(previous);
}

TEST_F(MainWindowTest, EnterAndEscNeverEndTheMainWindow) {
  run_window([&](Tarnvox_Main& window) {
    // pre_translate consumes Return and Escape, so neither ends the modal run.
    EXPECT_TRUE(window.pre_translate(ui::KeyInfo{ui::vk::kReturn}));
    EXPECT_TRUE(window.pre_translate(ui::KeyInfo{ui::vk::kEscape}));
    // The short wait lets any close still queued act before the window is checked.
    wait_ms(20);
    EXPECT_TRUE(window.in_modal_run());
    EXPECT_FALSE(window.is_shut_down());
  });
}


TEST_F(MainWindowTest, RingFileIsRewrittenAtEveryStart) {
  const auto ring = dir_.path() / "tvx.dat";
  // The older content must be fully overwritten with the resource's bytes.
  std::ofstream(ring) << "an older file";
  const std::optional<QByteArray> wave = ui::load_resource(IDR_RING_WAVE, "WAVE");
  ASSERT_TRUE(wave.has_value());
  // Pins the size of the wave resource, so a wrong or empty resource fails here first.
  ASSERT_EQ(wave->size(), 96818);
  run_window([&](Tarnvox_Main&) {
    std::ifstream in(ring, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, wave->toStdString());
  });
}

TEST_F(MainWindowTest, SkinsTheWindowInItsOrderAndStaysUsable) {
  ASSERT_EQ(skin::InstallSkinSE(TVX_SKIN_ROOT, "default", 0, 0), 1);
  // Clearing the record means only calls made during this start are compared.
  skin::clear_recorded_calls();
  run_window([&](Tarnvox_Main& window) {
    const std::vector<std::string> expected = {
        "SkinSE_Init(dialog 138, 1)",
        "SkinSE_Attach(dialog 138, null)",
        "SkinSE_Static_SetLogoBitmap(1033, \"banner.bmp\", 1)",
        "SkinSE_Attach(1016, \"slider.ms\")",
        "SkinSE_Attach(1017, \"slider.ms\")",
        "SkinSE_Static_SetLogoPng(1072, \"mic.png\", 1)",
        "SkinSE_Static_SetLogoPng(1073, \"spk.png\", 1)",
        "SkinSE_Attach(1011, \"st.callin\")",
        "SkinSE_Attach(1012, \"st.dialnum\")",
        "SkinSE_Attach(1014, \"st.reg\")",
        "SkinSE_Attach(1015, \"st.call\")",
        "SkinSE_Attach(1018, \"bt.dial\")",
        "SkinSE_Attach(1020, \"bt.hang\")",
        "SkinSE_Attach(1010, \"st.status\")",
        "SkinSE_Attach(1021, \"btn_bold\")",
        "SkinSE_Attach(1022, \"btn_bold\")",
        "SkinSE_Attach(1023, \"btn_bold\")",
        "SkinSE_Attach(1024, \"btn_bold\")",
        "SkinSE_Attach(1025, \"btn_bold\")",
        "SkinSE_Attach(1026, \"btn_bold\")",
        "SkinSE_Attach(1027, \"btn_bold\")",
        "SkinSE_Attach(1028, \"btn_bold\")",
        "SkinSE_Attach(1029, \"btn_bold\")",
        "SkinSE_Attach(1031, \"btn_bold\")",
        "SkinSE_Attach(1030, \"btn_bold\")",
        "SkinSE_Attach(1032, \"btn_bold\")",
        "SkinSE_Plugin_QQAutoHideEnable(dialog 138, 1)",
        "SkinSE_SetHSB(0, -48, 0)",
        "SkinSE_Window_SetShadeCaption(dialog 138, \"shader.png\", 10, 2, 0, 1)",
    };
    // Skinning is checked as one exact sequence, so the order of the calls matters as much as
    // their arguments.
    EXPECT_EQ(skin::recorded_calls(), expected);

    AppState& state = app_state();
    state.account_slots[0] = extension("1001", "Online", true, true);
    state.default_slot = 0;
    window.timer_message(TIMER_STATUS);
    window.set_item_text(IDC_DIALNUM, "2045");
    window.enable_item(IDC_DIAL, true);
    wait_ms(50);
    save_screenshot(window, "main_window_skin.png");

    // Still fully usable: a dial key and a slider reach their handlers.
    window.slider(IDC_SPK_SLIDER)->set_pos(45);
    window.notify(ui::NotifyInfo{ui::Notify::Scroll, IDC_SPK_SLIDER, -1, {}});
    EXPECT_EQ(state.settings.snd_tx_level, 45);
  });
  skin::UnstallSkinSE();
}


// The codecs the stack offers after start-up, highest priority first: "red" leads only
// while redundant audio is on; every other codec but G.729, A-law and mu-law is off.
class CodecOrder : public testing::WindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CodecOrder, FollowsTheRedundantAudioSetting) {
  const bool rtp_red = GetParam();
  set_system("rtp_red", rtp_red ? 1 : 0);
  run_window([&](Tarnvox_Main&) {
    std::vector<std::string> offered;
    {
      // The stack's internal state is read only while api_mutex is held.
      const std::lock_guard lock(ua::detail::api_mutex());
      ASSERT_NE(ua::detail::media_endpoint(), nullptr);
      for (const media::CodecInfo& codec : ua::detail::media_endpoint()->codecs()) offered.push_back(codec.encoding);
    }
    std::vector<std::string> expected = {"G729", "PCMA", "PCMU"};
#if TVX_TEST_HAVE_RED
    // "red" is expected only when the build has redundant audio.
    if (rtp_red) expected.insert(expected.begin(), "red");
#endif
    EXPECT_EQ(offered, expected);
  });
}

INSTANTIATE_TEST_SUITE_P(RedundantAudio, CodecOrder, ::testing::Values(false, true),
                         [](const auto& test) { return std::string(test.param ? "On" : "Off"); });

// Rows of table account: (server, user, enabled, default).
void insert_accounts(sqlite3* db, const std::vector<std::tuple<std::string, std::string, int, int>>& rows) {
  // Each row becomes one insert. The strings are quoted into the SQL text, the password is always
  // "pw" and the timeout 60.
  for (const auto& [server, user, enabled, is_default] : rows) {
    testing::run_sql(db, "insert into account(reg_srv,reg_user,reg_pwd,reg_timeout,is_enable,is_default) values('" +
                             server + "','" + user + "','pw','60','" + std::to_string(enabled) + "','" +
                             std::to_string(is_default) + "')");
  }
}

TEST_F(MainWindowTest, LoadsThreeExtensionsAndRegistersTheEnabledOnes) {
  // The port stays held but nothing reads it, so registrations keep showing "Registering..".
  HeldPorts silent(1);  // a registrar that never answers
  const std::string registrar = "127.0.0.1:" + std::to_string(silent.base());
  insert_accounts(db_.get(), {{registrar, "1001", 1, 1},
                              {registrar, "1002", 0, 1},
                              {"", "1003", 1, 1},  // "sip:1003@": the stack refuses it
                              {registrar, "1004", 1, 1}});     // a fourth row is not read
  run_window([&](Tarnvox_Main&) {
    const AccountSlots& loaded = app_state().account_slots;
    EXPECT_NE(loaded[0].acc_id, kNoHandle);
    EXPECT_EQ(loaded[0].status, "Registering..");
    EXPECT_EQ(loaded[0].label_user, "1001");
    EXPECT_EQ(loaded[1].acc_id, kNoHandle);
    EXPECT_EQ(loaded[1].status, "Disabled");
    EXPECT_EQ(loaded[2].acc_id, kNoHandle);
    EXPECT_EQ(loaded[2].status, "Registering..");
    // The last enabled default row wins, even when its add failed.
    EXPECT_EQ(app_state().default_slot, 2);
  });
}

TEST_F(MainWindowTest, ADisabledDefaultRowIsNoDefault) {
  // A row marked default but disabled gives no default slot, and the status line shows "N/A".
  insert_accounts(db_.get(), {{"127.0.0.1:9", "1001", 0, 1}});
  run_window([&](Tarnvox_Main& window) {
    EXPECT_EQ(app_state().default_slot, kNoHandle);
    EXPECT_EQ(app_state().account_slots[0].status, "Disabled");
    window.timer_message(TIMER_STATUS);
    EXPECT_EQ(window.item_text(IDC_STATUS), "N/A");
  });
}

}  // namespace
}  // namespace tvx::app
