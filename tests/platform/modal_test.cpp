// Modal runs, end codes, close requests, Enter and Esc, pages, timers and window state.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "test_dialogs.h"

namespace tvx::ui {
namespace {

// A zero-delay single-shot timer fires only once the event loop inside do_modal is running, so the
// lambda sees the dialog on screen and clicks the button mid-run. The click handler's
// end_dialog(42) becomes do_modal's return value, and once the run is over the window is both
// hidden and destroyed.
TEST(ModalRun, EndsWithTheCodeAHandlerGives) {
  test::RecordingDialog dialog;
  // The handler ends the run itself, so whatever code it passes to end_dialog is what do_modal
  // returns.
  dialog.message_map().on(Notify::Clicked, 1019, [&] { dialog.end_dialog(42); });
  bool visible_during_run = false;
  QTimer::singleShot(0, &dialog, [&] {
    visible_during_run = dialog.isVisible();
    dialog.button(1019)->click();
  });
  EXPECT_EQ(dialog.do_modal(), 42);
  EXPECT_TRUE(visible_during_run);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_FALSE(dialog.has_window());
}

// Calling end_dialog from inside on_init makes do_modal return that code without the dialog ever
// becoming visible; init_count of 1 shows initialisation still ran exactly once.
TEST(ModalRun, EndDuringInitialisationReturnsWithoutShowing) {
  test::RecordingDialog dialog;
  dialog.on_init = [](test::RecordingDialog& d) { d.end_dialog(7); };
  EXPECT_EQ(dialog.do_modal(), 7);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.init_count, 1);
}

TEST(ModalRun, EachRunBuildsTheWindowAfresh) {
  test::RecordingDialog dialog;
  std::vector<std::string> texts;
  // Each run first reads item 1042 and then overwrites it with "typed". Both reads return "", so
  // the second run starts from a fresh window rather than reusing the first run's edit contents.
  dialog.on_init = [&](test::RecordingDialog& d) {
    texts.push_back(d.item_text(1042));
    d.set_item_text(1042, "typed");
    // The end is deferred to a zero-delay timer so that it happens after on_init returns and the
    // run has started.
    QTimer::singleShot(0, &d, [&d] { d.end_dialog(kIdOk); });
  };
  dialog.do_modal();
  dialog.do_modal();
  EXPECT_EQ(texts, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(dialog.init_count, 2);
}

// Each case drives the dialog from inside its run and checks both the end code and the handler
// trail in events. A close request and the close box pass through "close" before "cancel". Esc
// goes straight to "cancel". Enter, including Enter typed in an edit, and the OK command give
// "ok".
TEST(ModalRun, CloseRequestAndKeysEndWithTheirCodes) {
  struct Case {
    const char* name;
    std::function<void(test::RecordingDialog&)> act;
    int code;
    std::vector<std::string> events;
  };
  const std::vector<Case> cases = {
      {"close request", [](test::RecordingDialog& d) { d.send_close(); }, kIdCancel,
       {"init", "close", "cancel"}},
      {"close box", [](test::RecordingDialog& d) { d.send_sys_command(SysCommand::Close); },
       kIdCancel, {"init", "close", "cancel"}},
      {"Esc", [](test::RecordingDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, kIdCancel,
       {"init", "cancel"}},
      {"Enter", [](test::RecordingDialog& d) { QTest::keyClick(&d, Qt::Key_Return); }, kIdOk,
       {"init", "ok"}},
      {"Enter in an edit",
       [](test::RecordingDialog& d) { QTest::keyClick(d.edit(1042), Qt::Key_Return); }, kIdOk,
       {"init", "ok"}},
      {"OK command", [](test::RecordingDialog& d) { d.send_command(kIdOk); }, kIdOk,
       {"init", "ok"}},
  };
  for (const Case& c : cases) {
    // A fresh dialog per case keeps each case's events list starting empty.
    test::RecordingDialog dialog;
    // Capturing c and dialog by reference is sound here because do_modal blocks until the timer
    // has fired and the run has ended, all within this loop iteration.
    QTimer::singleShot(0, &dialog, [&] { c.act(dialog); });
    EXPECT_EQ(dialog.do_modal(), c.code) << c.name;
    EXPECT_EQ(dialog.events, c.events) << c.name;
  }
}

// When a push button has focus, Enter clicks that button instead of acting as OK. The trail stays
// {"init"} with no "ok", the handler runs once, and its code 5 ends the run.
TEST(ModalRun, EnterOnAFocusedButtonPressesTheButton) {
  test::RecordingDialog dialog;
  int history_clicks = 0;
  dialog.message_map().on(Notify::Clicked, 1019, [&] {
    ++history_clicks;
    dialog.end_dialog(5);
  });
  QTimer::singleShot(0, &dialog, [&] {
    dialog.focus_item(1019);
    QTest::keyClick(dialog.button(1019), Qt::Key_Return);
  });
  EXPECT_EQ(dialog.do_modal(), 5);
  EXPECT_EQ(history_clicks, 1);
  EXPECT_EQ(dialog.events, (std::vector<std::string>{"init"}));
}

// The inner run is nested inside the outer run's click handler. inner.do_modal must return before
// the handler can reach outer.end_dialog(12), so the inner run always ends first with 11.
TEST(ModalRun, NestedRunsEndInnermostFirst) {
  test::RecordingDialog outer;
  test::RecordingDialog inner;
  int inner_code = 0;
  outer.message_map().on(Notify::Clicked, 1019, [&] {
    // The inner timer has to be queued before calling inner.do_modal, because that call blocks
    // until the inner run ends.
    QTimer::singleShot(0, &inner, [&] { inner.end_dialog(11); });
    inner_code = inner.do_modal();
    outer.end_dialog(12);
  });
  QTimer::singleShot(0, &outer, [&] { outer.button(1019)->click(); });
  EXPECT_EQ(outer.do_modal(), 12);
  EXPECT_EQ(inner_code, 11);
}

class PageHost : public test::RecordingDialog {
 public:
  // The page is a member built from the page template, so the host can create it as a child window
  // during its own initialisation.
  test::RecordingDialog page{test::page_template()};
};

TEST(Pages, ChildPageLivesInsideItsParentAndSwallowsEnterAndEsc) {
  PageHost host;
  host.page.ignore_ok_cancel = true;  // a page's OK and Cancel do nothing
  bool page_hidden_at_creation = false;
  bool parent_of_page = false;
  host.on_init = [&](test::RecordingDialog& d) {
    // The first create makes the page's window under d; the second returns false.
    EXPECT_TRUE(host.page.create(&d));
    EXPECT_FALSE(host.page.create(&d));  // its window exists already
    // Recorded before show() so the check sees the state create left the page in.
    page_hidden_at_creation = host.page.isHidden();
    parent_of_page = host.page.parentWidget() == &d && !host.page.isWindow();
    host.page.setGeometry(20, 50, 150, 97);
    host.page.show();
    // This page timer is checked at the end to confirm it disappears together with the host's
    // window.
    host.page.set_timer(4, 300);
  };
  QTimer::singleShot(0, &host, [&] {
    // Enter and Esc in the page's edit reach the page, which records "ok" and "cancel". Because
    // ignore_ok_cancel is set, nothing is ended: the host is still in its modal run afterwards.
    QTest::keyClick(host.page.edit(1048), Qt::Key_Return);
    QTest::keyClick(host.page.edit(1048), Qt::Key_Escape);
    EXPECT_TRUE(host.in_modal_run());
    host.end_dialog(3);
  });
  EXPECT_EQ(host.do_modal(), 3);
  EXPECT_TRUE(page_hidden_at_creation);
  EXPECT_TRUE(parent_of_page);
  EXPECT_EQ(host.page.events, (std::vector<std::string>{"init", "ok", "cancel"}));
  // The parent's window took the page's window and its timer with it.
  EXPECT_FALSE(host.page.has_window());
  EXPECT_FALSE(host.page.has_timer(4));
}

TEST(Timers, TicksCarryTheirIdUntilKilled) {
  test::RecordingDialog dialog;
  dialog.on_init = [](test::RecordingDialog& d) {
    d.set_timer(1, 10);
    d.set_timer(2, 15);
  };
  // Counts the ticks of one id from position from onward in timer_ids. The cast turns the index
  // into an iterator offset.
  const auto count = [&](int id, std::size_t from) {
    return std::count(dialog.timer_ids.begin() + static_cast<long>(from), dialog.timer_ids.end(), id);
  };
  // Watch the ticks: once both timers ticked three times, kill 1; once 2 ticked three
  // more times, end.
  std::size_t ticks_when_killed = 0;
  QTimer watch;
  watch.setInterval(5);
  QObject::connect(&watch, &QTimer::timeout, &dialog, [&] {
    // ticks_when_killed doubles as the "already killed" flag. By the time of the kill at least six
    // ticks are recorded (three of each id), so it can never be 0 afterwards. Later counts start
    // at that index, so only ticks recorded after the kill are counted. For example, if the kill
    // happens when 7 ticks are recorded, count(2, 7) ignores all earlier ones.
    if (ticks_when_killed == 0 && count(1, 0) >= 3 && count(2, 0) >= 3) {
      dialog.kill_timer(1);
      EXPECT_FALSE(dialog.has_timer(1));
      EXPECT_TRUE(dialog.has_timer(2));
      ticks_when_killed = dialog.timer_ids.size();
    } else if (ticks_when_killed != 0 && count(2, ticks_when_killed) >= 3) {
      dialog.end_dialog(kIdOk);
    }
  });
  watch.start();
  // If the ticks never arrive, this ends the run with Cancel after 20 s, so the test fails on the
  // return code instead of hanging.
  QTimer::singleShot(20000, &dialog, [&] { dialog.end_dialog(kIdCancel); });  // a safety net
  EXPECT_EQ(dialog.do_modal(), kIdOk);

  // This guards against the later count(1, 0)-style checks passing vacuously when the kill branch
  // never ran.
  ASSERT_NE(ticks_when_killed, 0u);
  EXPECT_EQ(count(1, ticks_when_killed), 0);  // no tick of 1 after it was killed
  EXPECT_FALSE(dialog.has_timer(2));          // the window's end stops its timers
}

// The first period of 10 ms would produce roughly ten ticks in a 100 ms run. An empty timer_ids
// shows that the second set_timer call replaced it with the 100000 ms period.
TEST(Timers, SettingAnIdAgainRestartsItWithTheNewPeriod) {
  test::RecordingDialog dialog;
  dialog.on_init = [](test::RecordingDialog& d) {
    d.set_timer(3, 10);
    d.set_timer(3, 100000);
  };
  QTimer::singleShot(100, &dialog, [&] { dialog.end_dialog(kIdOk); });
  dialog.do_modal();
  EXPECT_TRUE(dialog.timer_ids.empty());
}

TEST(Timers, TimerMessageReachesTheHandlerDirectly) {
  test::RecordingDialog dialog;
  // The tick is delivered without a modal run or a window, yet it is still recorded.
  dialog.timer_message(9);
  EXPECT_EQ(dialog.timer_ids, (std::vector<int>{9}));
}

TEST(WindowState, ShowHideCentreRestoreTopmostAndAlpha) {
  test::RecordingDialog dialog;
  QTimer::singleShot(0, &dialog, [&] {
    // The available geometry is the screen area minus reserved space; both centring checks compare
    // against its centre.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Centred at the start (the template says so).
    EXPECT_LE(std::abs(dialog.frameGeometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(dialog.frameGeometry().center().y() - screen.center().y()), 1);

    dialog.set_topmost(true);
    EXPECT_TRUE(dialog.is_topmost());
    EXPECT_TRUE(dialog.isVisible());  // changing the flag keeps it on screen
    dialog.set_layered_alpha(240);
    EXPECT_EQ(dialog.layered_alpha(), 240);
    // An alpha of 240 maps to an opacity of 240/255, about 0.941.
    EXPECT_NEAR(dialog.windowOpacity(), 240 / 255.0, 0.01);

    dialog.show_window(ShowCommand::Hide);
    EXPECT_FALSE(dialog.is_window_visible());
    EXPECT_TRUE(dialog.in_modal_run());  // hiding does not end the run
    // Moving the hidden window to the corner and then centring it means the check after Restore
    // proves center_window placed it.
    dialog.move(0, 0);
    dialog.center_window();
    dialog.show_window(ShowCommand::Restore);
    EXPECT_TRUE(dialog.is_window_visible());
    EXPECT_FALSE(dialog.isMinimized());
    EXPECT_LE(std::abs(dialog.frameGeometry().center().x() - screen.center().x()), 1);

    // The system Minimize command minimises the window, and Restore brings it back from that state
    // as well as from hidden.
    dialog.send_sys_command(SysCommand::Minimize);
    EXPECT_TRUE(dialog.isMinimized());
    dialog.show_window(ShowCommand::Restore);
    EXPECT_FALSE(dialog.isMinimized());
    dialog.end_dialog(kIdOk);
  });
  EXPECT_EQ(dialog.do_modal(), kIdOk);
}

}  // namespace
}  // namespace tvx::ui

namespace tvx::ui {
namespace {

TEST(ContextMenu, RightClickOnAControlReachesTheDialogWithTheScreenPoint) {
  test::RecordingDialog dialog;
  std::string expected;
  // The global point can only be computed from inside the run, once the button is laid out on
  // screen. With the button at global (100, 200), local (3, 4) maps to (103, 204), giving "context
  // 103,204".
  QTimer::singleShot(0, &dialog, [&] {
    Button* button = dialog.button(1019);
    const QPoint local(3, 4);
    const QPoint global = button->mapToGlobal(local);
    expected = "context " + std::to_string(global.x()) + "," + std::to_string(global.y());
    // The event is sent to the button, not the dialog, so the dialog's record proves the event was
    // passed up from the control.
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, global);
    QCoreApplication::sendEvent(button, &event);
    dialog.end_dialog(kIdOk);
  });
  dialog.do_modal();
  EXPECT_EQ(dialog.events, (std::vector<std::string>{"init", expected}));
}

TEST(TabImages, TabsShowTheImagesOfTheirIndexFromTheList) {
  test::RecordingDialog dialog;
  ImageList images;
  QPixmap red(32, 32);
  red.fill(Qt::red);
  QPixmap blue(32, 32);
  blue.fill(Qt::blue);
  // add returns each icon's index in order, so red is 0 and blue is 1.
  EXPECT_EQ(images.add(QIcon(red)), 0);
  EXPECT_EQ(images.add(QIcon(blue)), 1);
  dialog.on_init = [&](test::RecordingDialog& d) {
    TabControl* tabs = d.tab_control(1034);
    // Tab 0 asks for image 1 and tab 1 asks for -1, meaning no image. The list is attached
    // afterwards, so icons are applied when set_image_list is called.
    tabs->insert_item(0, "Extension", 1);
    tabs->insert_item(1, "Hardware", -1);
    tabs->set_image_list(&images);
    EXPECT_FALSE(tabs->bar()->tabIcon(0).isNull());
    EXPECT_TRUE(tabs->bar()->tabIcon(1).isNull());
    EXPECT_EQ(tabs->cur_sel(), 0);
    EXPECT_EQ(tabs->item_text(1), "Hardware");
    // After clear the list is empty, and icon(0) now gives a null icon instead of failing.
    images.clear();
    EXPECT_EQ(images.count(), 0);
    EXPECT_TRUE(images.icon(0).isNull());
    d.set_icons(QIcon(red), QIcon(blue));
    EXPECT_FALSE(d.windowIcon().isNull());
    d.end_dialog(kIdOk);
  };
  dialog.do_modal();
}

}  // namespace
}  // namespace tvx::ui
