// The Configure dialog: its tab strip and pages, the closing steps that rewrite table
// account and end the loopback test, Enter and Esc, the timers, and the skin.
#include <gtest/gtest.h>

#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "platform/skin/skin_se.h"
#include "platform/ui/dialog_units.h"
#include "tests/configure/configure_fixture.h"
#include "tests/store/log_capture.h"
#include "tests/store/slot_values.h"

namespace tvx::app {
namespace {

using testing::click_tab;
using testing::ConfigureTest;
using testing::run_events_until;
using testing::wait_ms;

using ConfigureDialogTest = ConfigureTest;

// Collects the pages that are not hidden, in the order Extension, Hardware, Advanced; the tests
// expect exactly one.
std::vector<const ui::Dialog*> visible_pages(tv_config_main& dialog) {
  std::vector<const ui::Dialog*> shown;
  for (const ui::Dialog* page : {static_cast<const ui::Dialog*>(&dialog.extension_page()),
                                 static_cast<const ui::Dialog*>(&dialog.hardware_page()),
                                 static_cast<const ui::Dialog*>(&dialog.advanced_page())}) {
    if (!page->isHidden()) shown.push_back(page);
  }
  return shown;
}

// Builds a slot as the dialog would find it at run time: the stored fields plus an account id,
// online flag and status that the closing steps must not write, since the row query below reads
// back only the six stored columns.
AccountSlot stored_extension(const char* server, const char* user, const char* password, const char* timeout,
                             bool enabled, bool is_default) {
  AccountSlot slot = testing::slot_with(server, user, password, timeout, enabled, is_default);
  slot.acc_id = 4;        // not stored
  slot.online = true;     // not stored
  slot.status = "Online"; // not stored
  return slot;
}

// One string per row with the six columns joined by '|', in rowid order, so the order of insertion
// shows; the flags come back as 1 or 0.
constexpr char kAccountRows[] =
    "select reg_srv || '|' || reg_user || '|' || reg_pwd || '|' || reg_timeout || '|' || is_enable || '|' || "
    "is_default from account order by rowid";

TEST_F(ConfigureDialogTest, OpensWithThreeIconTabsAndTheExtensionPageInTheRectangleLessTheInsets) {
  tv_config_main dialog;
  run_and_close(dialog, [&](tv_config_main& d) {
    EXPECT_EQ(d.windowTitle(), "Configure");
    EXPECT_FALSE(d.windowIcon().isNull());
    ui::TabControl* tabs = d.tab_control(IDC_CONFIG_TAB);
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->item_count(), 3);
    EXPECT_EQ(tabs->item_text(0), "Extension");
    EXPECT_EQ(tabs->item_text(1), "Hardware");
    EXPECT_EQ(tabs->item_text(2), "Advanced");
    for (int tab = 0; tab < 3; ++tab) EXPECT_FALSE(tabs->bar()->tabIcon(tab).isNull()) << tab;
    // Each tab is 100 by 27, both as the control reports it and as the bar lays it out.
    EXPECT_EQ(tabs->item_size(), QSize(100, 27));
    EXPECT_EQ(tabs->bar()->tabRect(1).size(), QSize(100, 27));
    EXPECT_EQ(tabs->cur_sel(), 0);
    EXPECT_EQ(d.image_list().count(), 4);  // icon 203 belongs to no tab
    EXPECT_FALSE(d.is_item_visible(IDC_CONFIG_HELP));

    // Every page fills the client rectangle less 20 on the left and right, 50 at the top and 40 at
    // the bottom: a client of 400 by 300 gives a page at (20, 50) of 360 by 210.
    const QRect expected = d.client_rect().adjusted(20, 50, -20, -40);
    for (const ui::Dialog* page : {static_cast<const ui::Dialog*>(&d.extension_page()),
                                   static_cast<const ui::Dialog*>(&d.hardware_page()),
                                   static_cast<const ui::Dialog*>(&d.advanced_page())}) {
      EXPECT_TRUE(page->has_window());
      EXPECT_EQ(page->parentWidget(), &d) << "a child of the dialog, not of the tab strip";
      EXPECT_EQ(page->geometry(), expected);
    }
    EXPECT_EQ(visible_pages(d), std::vector<const ui::Dialog*>{&d.extension_page()});
    EXPECT_EQ(d.current_page(), &d.extension_page());
  });
  // The image list is empty again once the dialog is closed.
  EXPECT_EQ(dialog.image_list().count(), 0) << "the close box releases the images";
}

TEST_F(ConfigureDialogTest, ChangingTabsLeavesExactlyOnePageVisibleAndHiddenPagesRunOn) {
  tv_config_main dialog;
  run_and_close(dialog, [&](tv_config_main& d) {
    const std::vector<const ui::Dialog*> page_of_tab = {&d.extension_page(), &d.hardware_page(), &d.advanced_page()};
    // The order goes back and forth and selects tab 1 twice running, so reselecting the current
    // tab is covered too.
    for (const int tab : {1, 2, 0, 2, 1, 1, 0, 1}) {
      SCOPED_TRACE("tab " + std::to_string(tab));
      click_tab(d, tab);
      EXPECT_EQ(d.tab_control(IDC_CONFIG_TAB)->cur_sel(), tab);
      EXPECT_EQ(visible_pages(d), std::vector<const ui::Dialog*>{page_of_tab[static_cast<std::size_t>(tab)]});
      EXPECT_EQ(d.current_page(), page_of_tab[static_cast<std::size_t>(tab)]);
      // The hardware page's meter timer keeps running whether or not its page is shown.
      EXPECT_TRUE(d.hardware_page().has_timer(TIMER_LEVEL_METERS));
    }
  });
}

// The ways a dialog can be closed; every one runs the closing steps.
enum class CloseWay { CloseBox, CloseRequest, EscOnTheDialog, EnterOnTheDialog };

void close_by(tv_config_main& dialog, CloseWay way) {
  // Keys that no control of a page takes reach the dialog through the tab strip.
  QWidget* strip = dialog.tab_control(IDC_CONFIG_TAB)->bar();
  switch (way) {
    case CloseWay::CloseBox: dialog.send_sys_command(ui::SysCommand::Close); break;
    case CloseWay::CloseRequest: dialog.close(); break;
    case CloseWay::EscOnTheDialog: QTest::keyClick(strip, Qt::Key_Escape); break;
    case CloseWay::EnterOnTheDialog: QTest::keyClick(strip, Qt::Key_Return); break;
  }
}

// Runs the closing test once for each way of closing.
class ConfigureClosing : public ConfigureTest, public ::testing::WithParamInterface<CloseWay> {};

TEST_P(ConfigureClosing, WritesTheSlotsInSlotOrderAndEndsARunningLoopbackTest) {
  // A stale row that must not survive the close, which shows that the table is rewritten rather
  // than added to.
  testing::run_sql(db(), "insert into account(reg_srv,reg_user) values('old.example.com', '9')");
  AccountSlots& account_slots = app_state().account_slots;
  // Slots 0 and 2 hold extensions and slot 1 stays empty, so the rows must come out in slot order
  // with no row for the gap; the password with an apostrophe checks that quoting survives storage.
  account_slots[0] = stored_extension("10.0.0.5:8060", "1001", "it's", "60", true, true);
  account_slots[2] = stored_extension("pbx.example.com:5060", "1003", "pw3", "3600", false, false);

  tv_config_main dialog;
  const int code = run_dialog(dialog, [&](tv_config_main& d) {
    click_tab(d, 1);
    QTest::mouseClick(d.hardware_page().button(IDC_HW_TEST), Qt::LeftButton);
    EXPECT_TRUE(d.hardware_page().testing());
    EXPECT_TRUE(loopback_connected());
    EXPECT_EQ(d.hardware_page().item_text(IDC_HW_TEST), "Stop Test");
    // Closing happens while the loopback test runs, so the closing steps must end it.
    close_by(d, GetParam());
  });
  // Every way of closing, Enter included, ends the modal run with the cancel code.
  EXPECT_EQ(code, ui::kIdCancel);
  EXPECT_FALSE(dialog.has_window());
  EXPECT_FALSE(dialog.hardware_page().testing());
  EXPECT_FALSE(loopback_connected());
  EXPECT_EQ(query(kAccountRows), (std::vector<std::string>{"10.0.0.5:8060|1001|it's|60|1|1",
                                                          "pbx.example.com:5060|1003|pw3|3600|0|0"}));
  // The pages' windows went with the dialog's, and their timers with them.
  EXPECT_FALSE(dialog.hardware_page().has_window());
  EXPECT_FALSE(dialog.hardware_page().has_timer(TIMER_LEVEL_METERS));

  // The next opening starts with the test off.
  run_and_close(dialog, [&](tv_config_main& d) {
    EXPECT_FALSE(d.hardware_page().testing());
    EXPECT_EQ(d.hardware_page().item_text(IDC_HW_TEST), "Test Hardware");
    EXPECT_FALSE(loopback_connected());
  });
}

INSTANTIATE_TEST_SUITE_P(EveryWay, ConfigureClosing,
                         ::testing::Values(CloseWay::CloseBox, CloseWay::CloseRequest, CloseWay::EscOnTheDialog,
                                           CloseWay::EnterOnTheDialog),
                         [](const auto& way) {
                           switch (way.param) {
                             case CloseWay::CloseBox: return std::string("CloseBox");
                             case CloseWay::CloseRequest: return std::string("CloseRequest");
                             case CloseWay::EscOnTheDialog: return std::string("EscOnTheDialog");
                             case CloseWay::EnterOnTheDialog: return std::string("EnterOnTheDialog");
                           }
                           return std::string();
                         });

TEST_F(ConfigureDialogTest, NoSlotWithAServerLeavesTheTableEmpty) {
  testing::run_sql(db(), "insert into account(reg_srv,reg_user) values('old.example.com', '9')");
  testing::run_sql(db(), "insert into account(reg_srv,reg_user) values('old2.example.com', '8')");
  AccountSlots& account_slots = app_state().account_slots;
  // A slot with a user but no server writes no row, yet the two old rows still go, leaving the
  // table empty.
  account_slots[1].reg_user = "1002";  // a user without a server gives no row
  account_slots[1].label_user = "1002";
  tv_config_main dialog;
  run_and_close(dialog, [](tv_config_main&) {});
  EXPECT_EQ(query("select count(*) from account"), std::vector<std::string>{"0"});
}

// An extension row that cannot be inserted when the dialog closes (here the second, refused
// by a trigger added by hand): the stored extensions stay exactly as they were, neither
// emptied nor half replaced, and the log says so without the passwords.
TEST_F(ConfigureDialogTest, AnInsertRefusedAtTheCloseLeavesTheStoredExtensionsAsTheyWere) {
  testing::run_sql(db(), "insert into account values('old.example.com', '9', 'old-pw', '60', '1', '1')");
  testing::run_sql(db(), "insert into account values('old2.example.com', '8', 'old-pw2', '60', '0', '0')");
  // The trigger refuses the second of the two inserts, after the first has gone in; the rows must
  // still equal those read before, so the first insert may not remain either.
  testing::run_sql(db(), "create trigger refuse before insert on account when new.reg_user = '1003' "
                         "begin select raise(abort, 'refused by hand'); end");
  const std::vector<std::string> before = query(kAccountRows);
  AccountSlots& account_slots = app_state().account_slots;
  account_slots[0] = stored_extension("10.0.0.5:8060", "1001", "pw1", "60", true, true);
  account_slots[2] = stored_extension("pbx.example.com:5060", "1003", "pw3", "3600", false, false);
  testing::LogCapture log;
  tv_config_main dialog;
  run_and_close(dialog, [](tv_config_main&) {});
  EXPECT_EQ(query(kAccountRows), before);
  EXPECT_TRUE(log.has("sql_insert_account failed: refused by hand")) << ::testing::PrintToString(log.lines());
  EXPECT_TRUE(log.has("table account left as it was")) << ::testing::PrintToString(log.lines());
  // No log line may carry either password.
  for (const std::string& line : log.lines()) {
    EXPECT_EQ(line.find("pw1"), std::string::npos) << line;
    EXPECT_EQ(line.find("pw3"), std::string::npos) << line;
  }
}

TEST_F(ConfigureDialogTest, EnterAndEscInsideAPageDoNothing) {
  testing::run_sql(db(), "insert into account(reg_srv,reg_user) values('old.example.com', '9')");
  app_state().account_slots[0] = stored_extension("10.0.0.5:8060", "1001", "pw", "60", true, true);
  tv_config_main dialog;
  run_and_close(dialog, [&](tv_config_main& d) {
    // The tab to show, the widget that gets focus and the keys, and a name for the trace.
    struct Target {
      int tab;
      QWidget* widget;
      const char* name;
    };
    const Target targets[] = {
        {0, &d.extension_page(), "Extension page"},
        {1, &d.hardware_page(), "Hardware page"},
        {1, d.hardware_page().item(IDC_HW_MICROPHONE), "microphone list"},
        {1, d.hardware_page().item(IDC_HW_SPK_VOLUME), "speaker volume"},
        {2, &d.advanced_page(), "Advanced page"},
        {2, d.advanced_page().item(IDC_ADV_SIP_PORT), "signal port field"},
        {2, d.advanced_page().item(IDC_ADV_RED), "switch"},
    };
    for (const Target& target : targets) {
      SCOPED_TRACE(target.name);
      ASSERT_NE(target.widget, nullptr);
      click_tab(d, target.tab);
      target.widget->setFocus();
      QTest::keyClick(target.widget, Qt::Key_Return);
      QTest::keyClick(target.widget, Qt::Key_Escape);
      // Keypad Enter is a different key from Return and is tried as well.
      QTest::keyClick(target.widget, Qt::Key_Enter, Qt::KeypadModifier);
      // The dialog is still in its modal run, and its pages still have their windows.
      EXPECT_TRUE(d.in_modal_run());
      EXPECT_TRUE(d.hardware_page().has_window());
    }
    // While the dialog is open the table still holds the old row; the rewrite comes only with the
    // close, as the check after the run shows.
    EXPECT_EQ(query("select reg_srv from account"), std::vector<std::string>{"old.example.com"});
  });
  EXPECT_EQ(query("select reg_srv from account"), std::vector<std::string>{"10.0.0.5:8060"});
}

TEST_F(ConfigureDialogTest, TimersStopWhenTheDialogIsDestroyed) {
  // Closed: the pages' windows and their timers are gone.
  tv_config_main dialog;
  run_and_close(dialog, [&](tv_config_main& d) {
    EXPECT_TRUE(d.hardware_page().has_timer(TIMER_LEVEL_METERS));
  });
  EXPECT_FALSE(dialog.hardware_page().has_timer(TIMER_LEVEL_METERS));
  EXPECT_FALSE(dialog.hardware_page().has_window());

  // Destroyed while its window is open (as a child of another window here): nothing of it
  // ticks afterwards (a tick on a destroyed page would fail under the sanitizers).
  ui::Dialog host(ui::DialogTemplate{});
  auto child = std::make_unique<tv_config_main>();
  ASSERT_TRUE(child->create(&host));
  EXPECT_TRUE(child->hardware_page().has_timer(TIMER_LEVEL_METERS));
  QPointer<QWidget> page = &child->hardware_page();
  // Destroying the dialog while its window is open must take the page with it, which the guarded
  // pointer reports by going null.
  child.reset();
  EXPECT_TRUE(page.isNull());
  // Waits long enough for a surviving meter timer to fire; the 400 ms wait below is enough for one
  // meter tick.
  wait_ms(700);
}

TEST_F(ConfigureDialogTest, SkinsTheDialogThenEachPage) {
  ASSERT_EQ(skin::InstallSkinSE(TVX_SKIN_ROOT, "default", 0, 0), 1);
  // Clears earlier records so that only this opening's skin calls are seen.
  skin::clear_recorded_calls();
  tv_config_main dialog;
  run_and_close(dialog, [&](tv_config_main& d) {
    // The calls of the dialog and of the two pages built here, in their order.
    std::vector<std::string> calls;
    for (const std::string& call : skin::recorded_calls()) {
      // Keeps only the calls that name one of the three dialogs or the two logo buttons; the break
      // stops a call matching two marks from being added twice.
      for (const char* mark : {"dialog 139", "dialog 143", "dialog 142", "(1003,", "(1053,"}) {
        if (call.find(mark) != std::string::npos) {
          calls.push_back(call);
          break;
        }
      }
    }
    // The dialog is initialized and attached with no style name first, then each page in turn is
    // initialized, attached as "OtherDlg" and given its button logo.
    const std::vector<std::string> expected = {
        "SkinSE_Init(dialog 139, 1)",
        "SkinSE_Attach(dialog 139, null)",
        "SkinSE_Init(dialog 143, 1)",
        "SkinSE_Attach(dialog 143, \"OtherDlg\")",
        "SkinSE_Button_SetLogoPng(1003, \"test.png\", \"test.png\", 0, 1)",
        "SkinSE_Init(dialog 142, 1)",
        "SkinSE_Attach(dialog 142, \"OtherDlg\")",
        "SkinSE_Button_SetLogoPng(1053, \"save.png\", \"save.png\", 0, 1)",
    };
    EXPECT_EQ(calls, expected);

    // Pictures of the dialog on each tab and of the two pages alone.
    wait_ms(50);
    save_screenshot(d, "configure_extension.png");
    click_tab(d, 1);
    // The hardware picture is taken after a meter tick, so the meters show a level.
    wait_ms(400);  // a meter tick
    save_screenshot(d, "configure_hardware.png");
    save_screenshot(d.hardware_page(), "configure_page_hardware.png");
    click_tab(d, 2);
    wait_ms(50);
    save_screenshot(d, "configure_advanced.png");
    save_screenshot(d.advanced_page(), "configure_page_advanced.png");
  });
  skin::UnstallSkinSE();
}

// The dialog object lives on and builds a new window at every opening; the skin dresses
// each one. The second opening looks like the first: every control has the dialog font.
TEST_F(ConfigureDialogTest, EveryOpeningGivesTheControlsTheDialogFont) {
  ASSERT_EQ(skin::InstallSkinSE(TVX_SKIN_ROOT, "default", 0, 0), 1);
  // Reads family and point size from the tab strip and from controls on both pages.
  auto fonts = [](tv_config_main& d) {
    std::vector<std::string> found;
    for (QWidget* control : {static_cast<QWidget*>(d.tab_control(IDC_CONFIG_TAB)->bar()),
                             d.hardware_page().item(IDC_HW_TEST), d.advanced_page().item(IDC_ADV_SIP_PORT),
                             d.advanced_page().item(IDC_ADV_RED)}) {
      found.push_back(control->font().family().toStdString() + " " + std::to_string(control->font().pointSize()));
    }
    return found;
  };
  const QFont dialog_font = ui::dialog_font();
  const std::string expected = dialog_font.family().toStdString() + " " + std::to_string(dialog_font.pointSize());
  tv_config_main dialog;
  // Three openings of one object, because each opening builds a new window for the skin to dress.
  for (int opening = 1; opening <= 3; ++opening) {
    SCOPED_TRACE("opening " + std::to_string(opening));
    run_and_close(dialog, [&](tv_config_main& d) {
      wait_ms(20);
      EXPECT_EQ(fonts(d), std::vector<std::string>(4, expected));
      EXPECT_FALSE(d.styleSheet().isEmpty()) << "dressed by the skin";
    });
  }
  skin::UnstallSkinSE();
}

TEST_F(ConfigureDialogTest, HelpButtonsShowTheTextsWithTheApplicationTitle) {
  tv_config_main dialog;
  run_and_close(dialog, [&](tv_config_main& d) {
    click_tab(d, 1);
    QTest::mouseClick(d.hardware_page().button(IDC_HW_HELP), Qt::LeftButton);
    click_tab(d, 2);
    QTest::mouseClick(d.advanced_page().button(IDC_ADV_HELP), Qt::LeftButton);
  });
  // boxes_ holds the message boxes raised, in order: the hardware help, then the advanced help.
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[0].text,
            "o  Pull down the list and select proper hardware.\n"
            "o  Click \"Test Hardware\" and speak to microphone.\n"
            "o  After changing PC hardware, reconfigure here.");
  EXPECT_EQ(boxes_[1].text,
            "o  Change signaling and media port number only if absolutely needed.\n"
            "o  When big noises are heard, uncheck \"Media Transmission Enhanced\".\n"
            "o  After \"Apply\", restart the software.");
  // Each box carries the application title as caption and the information icon.
  for (const ui::MessageBoxRequest& box : boxes_) {
    EXPECT_EQ(box.caption, text::kAppTitle);
    EXPECT_EQ(box.flags, ui::mb::kIconInformation);
  }
}

}  // namespace
}  // namespace tvx::app
