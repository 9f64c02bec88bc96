// Message boxes, popup menus, the tray icon's record and balloon, resources and the
// program directory.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>

#include "platform/ui/application.h"
#include "platform/ui/popup_menu.h"
#include "platform/ui/resources.h"
#include "platform/ui/tray_icon.h"
#include "test_dialogs.h"

namespace tvx::ui {
namespace {

TEST(MessageBoxes, AnswererSeesTextCaptionFlagsAndOwner) {
  set_application_title("CORVANE Softphone KDR Z28");
  std::vector<MessageBoxRequest> asked;
  // The answerer stands in for the real message box. It answers No to any Yes/No box and OK to
  // everything else. Masking with kButtonMask keeps icon bits from affecting that choice.
  ScopedMessageBoxAnswerer answer([&](const MessageBoxRequest& request) {
    asked.push_back(request);
    return (request.flags & mb::kButtonMask) == mb::kYesNo ? kIdNo : kIdOk;
  });
  test::RecordingDialog dialog;
  // app_message_box takes its caption from set_application_title and defaults to plain kOk flags.
  // The dialog's own box keeps the empty caption and reports the dialog as owner.
  EXPECT_EQ(app_message_box("Missing config data!"), kIdOk);
  EXPECT_EQ(dialog.message_box("Exit, Are you sure?", "", mb::kYesNo | mb::kIconQuestion),
            kIdNo);
  EXPECT_EQ(app_message_box("help", mb::kIconInformation), kIdOk);

  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].text, "Missing config data!");
  EXPECT_EQ(asked[0].caption, "CORVANE Softphone KDR Z28");
  EXPECT_EQ(asked[0].flags, mb::kOk);
  EXPECT_EQ(asked[1].caption, "");
  EXPECT_EQ(asked[1].owner, &dialog);
  EXPECT_EQ(asked[1].flags, mb::kYesNo | mb::kIconQuestion);
  EXPECT_EQ(asked[2].flags & mb::kIconMask, mb::kIconInformation);
}

// Answerers nest like a stack. When inner is destroyed, outer is answering again, and outer_seen
// holding only "outer" shows the inner call never reached it.
TEST(MessageBoxes, ScopedAnswererRestoresThePreviousOne) {
  std::vector<std::string> outer_seen;
  ScopedMessageBoxAnswerer outer([&](const MessageBoxRequest& r) {
    outer_seen.push_back(r.text);
    return kIdYes;
  });
  {
    ScopedMessageBoxAnswerer inner([](const MessageBoxRequest&) { return kIdNo; });
    EXPECT_EQ(message_box(nullptr, "inner", "", mb::kYesNo), kIdNo);
  }
  EXPECT_EQ(message_box(nullptr, "outer", "", mb::kYesNo), kIdYes);
  EXPECT_EQ(outer_seen, (std::vector<std::string>{"outer"}));
}

TEST(MessageBoxes, AppBoxIsOwnedByTheMainWindow) {
  test::RecordingDialog main;
  // With a main window registered, app_message_box passes it as the owner.
  set_main_window(&main);
  QWidget* owner = nullptr;
  ScopedMessageBoxAnswerer answer([&](const MessageBoxRequest& r) {
    owner = r.owner;
    return kIdOk;
  });
  app_message_box("x");
  EXPECT_EQ(owner, &main);
  // The registration is cleared before main is destroyed, and main_window() then reports null.
  set_main_window(nullptr);
  EXPECT_EQ(main_window(), nullptr);
}

TEST(PopupMenus, PickIsSentToTheOwnerAsACommand) {
  const PopupMenu menu = PopupMenu()
                             .add_item(32771, "&Configure")
                             .add_item(32772, "&About")
                             .add_separator()
                             .add_item(32774, "&Quit");
  test::RecordingDialog owner;
  std::vector<int> commands;
  // kAnyControl lets one handler collect every command id sent to the owner.
  owner.message_map().on(Notify::Command, kAnyControl,
                         [&](const NotifyInfo& n) { commands.push_back(n.id); });
  PopupMenuRequest seen;
  int pick = 32774;
  // The chooser stands in for the user's pick, and the previous one is returned so it can be
  // restored at the end.
  const PopupMenuChooser previous = set_popup_menu_chooser([&](const PopupMenuRequest& r) {
    seen = r;
    return pick;
  });
  // A pick of 32774 is returned and also sent to the owner as a command. A pick of 0 (dismissed)
  // sends nothing. With kReturnCommand, the pick is only returned, which is why commands holds
  // just 32774.
  EXPECT_EQ(menu.track(QPoint(10, 20), &owner, tpm::kRightButton), 32774);
  pick = 0;  // dismissed
  EXPECT_EQ(menu.track(QPoint(1, 2), &owner), 0);
  pick = 32772;
  EXPECT_EQ(menu.track(QPoint(1, 2), &owner, tpm::kReturnCommand), 32772);  // not sent
  set_popup_menu_chooser(previous);

  EXPECT_EQ(commands, (std::vector<int>{32774}));
  EXPECT_EQ(seen.menu, &menu);
  EXPECT_EQ(seen.owner, &owner);
  // The separator counts as an item, so three commands and one separator make 4 items, with the
  // separator at index 2.
  ASSERT_EQ(menu.items().size(), 4u);
  EXPECT_TRUE(menu.items()[2].separator);
  EXPECT_EQ(menu.items()[3].text, "&Quit");
}

class Tray : public ::testing::Test {
 protected:
  Tray() {
    // Every event the tray reports is appended to events in order.
    tray.set_handler([this](TrayEvent e) { events.push_back(e); });
    welcome.id = 128;
    // These flags select which fields add takes from the record: callback message, icon, tip and
    // balloon info.
    welcome.flags = nif::kMessage | nif::kIcon | nif::kTip | nif::kInfo;
    welcome.callback_message = 0x8800;
    welcome.icon_id = 128;
    welcome.tip = "CORVANE KDR Z28 V1.0.5";
    welcome.info = "welcome";
    welcome.info_title = "CORVANE KDR Z28 V1.0.5";
    welcome.timeout_seconds = 3;
    welcome.info_flags = niif::kInfo;
  }
  // Waits for Qt's timers up to `ms`.
  static void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
  }

  TrayIcon tray;
  NotifyIconData welcome;
  std::vector<TrayEvent> events;
};

TEST_F(Tray, RecordKeepsTheFieldsWithoutADesktopTray) {
  // Before add there is no icon, so both modify and remove fail.
  EXPECT_FALSE(tray.modify(welcome));  // nothing to modify yet
  EXPECT_FALSE(tray.remove());
  ASSERT_TRUE(tray.add(welcome));
  EXPECT_FALSE(tray.add(welcome));  // one icon per record
  EXPECT_TRUE(tray.is_added());
  EXPECT_EQ(tray.record().id, 128u);
  EXPECT_EQ(tray.record().icon_id, 128);
  EXPECT_EQ(tray.record().callback_message, 0x8800u);
  EXPECT_EQ(tray.record().tip, "CORVANE KDR Z28 V1.0.5");
  // The kInfo flag with non-empty info makes add show a balloon, and balloons() keeps a history of
  // the balloons shown.
  EXPECT_TRUE(tray.balloon_visible());
  ASSERT_EQ(tray.balloons().size(), 1u);
  EXPECT_EQ(tray.balloons()[0].text, "welcome");
  EXPECT_EQ(tray.balloons()[0].title, "CORVANE KDR Z28 V1.0.5");
  EXPECT_EQ(tray.balloons()[0].shown_for_ms, 10000);  // 3 s is raised to the minimum

  // A modify changes only the fields its flags select.
  NotifyIconData tip_only;
  tip_only.flags = nif::kTip;
  tip_only.tip = "new tip";
  tip_only.info = "ignored";
  EXPECT_TRUE(tray.modify(tip_only));
  EXPECT_EQ(tray.record().tip, "new tip");
  EXPECT_EQ(tray.record().info, "welcome");
  // The tip-only modify ignores its info text and shows no new balloon.
  EXPECT_EQ(tray.balloons().size(), 1u);

  EXPECT_TRUE(tray.remove());
  EXPECT_FALSE(tray.is_added());
  EXPECT_FALSE(tray.balloon_visible());
  // After remove the icon no longer forwards events to the handler.
  tray.deliver(TrayEvent::LeftButtonDown);  // a removed icon reports nothing
  EXPECT_TRUE(events.empty());
}

TEST_F(Tray, BalloonTimesOutOnceAndClicksOnlyCountWhileShown) {
  // The limits allow times from 30 ms to 1000 ms, so a timeout of 0 is raised to 30 ms and the 200
  // ms wait covers it.
  tray.set_balloon_time_limits(30, 1000);
  welcome.timeout_seconds = 0;  // raised to the (test) minimum of 30 ms
  tray.add(welcome);
  spin(200);
  EXPECT_EQ(events, (std::vector<TrayEvent>{TrayEvent::BalloonTimeout}));
  EXPECT_FALSE(tray.balloon_visible());
  // With no balloon on screen, both a click and a time-out are dropped, so only the first event
  // remains.
  tray.deliver(TrayEvent::BalloonClick);  // no balloon on screen
  tray.deliver(TrayEvent::BalloonTimeout);
  EXPECT_EQ(events.size(), 1u);

  NotifyIconData states = welcome;
  states.info = "200@10.0.0.1:8060 Online [*Default]\n";
  // The copy keeps the kInfo flag, so the new info text shows a second balloon.
  tray.modify(states);
  EXPECT_TRUE(tray.balloon_visible());
  tray.deliver(TrayEvent::BalloonClick);
  spin(100);  // the clicked balloon does not also time out
  EXPECT_EQ(events, (std::vector<TrayEvent>{TrayEvent::BalloonTimeout, TrayEvent::BalloonClick}));
  ASSERT_EQ(tray.balloons().size(), 2u);
  EXPECT_EQ(tray.balloons()[1].text, "200@10.0.0.1:8060 Online [*Default]\n");
}

TEST_F(Tray, NewBalloonReplacesTheShownOneAndEmptyTextRemovesIt) {
  // Generous times: each wait is well away from the one-second time-out.
  tray.set_balloon_time_limits(1000, 5000);
  // At 600 ms the modify shows a new balloon. The empty-info modify removes the shown balloon, and
  // the later wait shows its time-out was cancelled. balloons() stays at 2, so the empty text was
  // not recorded as a balloon.
  tray.add(welcome);
  spin(600);
  NotifyIconData next = welcome;
  next.info = "second";
  tray.modify(next);  // restarts the time-out
  spin(600);
  EXPECT_TRUE(events.empty());  // 1.2 s after the first balloon, 0.6 s after the second
  EXPECT_TRUE(tray.balloon_visible());
  next.info.clear();
  tray.modify(next);
  EXPECT_FALSE(tray.balloon_visible());
  spin(1200);
  EXPECT_TRUE(events.empty());  // a removed balloon does not time out
  EXPECT_EQ(tray.balloons().size(), 2u);
}

TEST_F(Tray, MouseEventsReachTheHandler) {
  tray.add(welcome);
  // Mouse events pass through in the order they were delivered.
  tray.deliver(TrayEvent::MouseMove);
  tray.deliver(TrayEvent::LeftButtonDown);
  tray.deliver(TrayEvent::RightButtonUp);
  EXPECT_EQ(events, (std::vector<TrayEvent>{TrayEvent::MouseMove, TrayEvent::LeftButtonDown,
                                            TrayEvent::RightButtonUp}));
  EXPECT_TRUE(tray.balloon_visible());  // mouse events leave the balloon alone
}

TEST(ProgramDirectory, IsTheExecutablesDirectoryWithATrailingSlash) {
  const std::string directory = program_directory();
  ASSERT_FALSE(directory.empty());
  // For "/opt/app/", parent_path() is "/opt/app", because the trailing slash leaves an empty last
  // component; that must equal the application's directory.
  EXPECT_EQ(directory.back(), '/');
  EXPECT_EQ(std::filesystem::path(directory).parent_path(),
            std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()));
}

TEST(Resources, MissingResourcesAreReportedAsMissing) {
  // An unknown id gives a null icon and an empty optional rather than an error.
  EXPECT_TRUE(load_icon(999999).isNull());
  EXPECT_FALSE(load_resource(999999, "WAVE").has_value());
  // Icons map to ":/tvx/icon/<id>.png" and other resources to ":/tvx/<type>/<id>".
  EXPECT_EQ(icon_path(128), ":/tvx/icon/128.png");
  EXPECT_EQ(resource_path(134, "WAVE"), ":/tvx/WAVE/134");
}

}  // namespace
}  // namespace tvx::ui
