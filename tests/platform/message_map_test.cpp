// The message map, and which user actions and program calls send notifications.
#include <gtest/gtest.h>

#include <QTest>

#include "test_dialogs.h"

namespace tvx::ui {
namespace {

// Entries are tried in registration order and only the first match runs. The second Clicked 1018
// entry is therefore never called, and kAnyControl lets the Scroll entry take id 1017.
TEST(MessageMap, FirstMatchingEntryHandlesAndWildcardsMatchAnyControl) {
  MessageMap map;
  std::vector<std::string> calls;
  map.on(Notify::Clicked, 1018, [&] { calls.push_back("dial"); })
      .on(Notify::Clicked, 1018, [&] { calls.push_back("second dial entry"); })
      .on(Notify::Scroll, kAnyControl,
          [&](const NotifyInfo& n) { calls.push_back("scroll " + std::to_string(n.id)); })
      .on(Notify::Command, 32774, [&] { calls.push_back("quit"); });

  EXPECT_TRUE(map.dispatch({Notify::Clicked, 1018, -1, {}}));
  EXPECT_TRUE(map.dispatch({Notify::Scroll, 1017, -1, {}}));
  EXPECT_TRUE(map.dispatch({Notify::Command, 32774, -1, {}}));
  EXPECT_FALSE(map.dispatch({Notify::Clicked, 1020, -1, {}}));   // no entry for this id
  EXPECT_FALSE(map.dispatch({Notify::Changed, 1018, -1, {}}));   // no entry for this kind
  EXPECT_EQ(calls, (std::vector<std::string>{"dial", "scroll 1017", "quit"}));
  // size counts every entry, including the shadowed duplicate.
  EXPECT_EQ(map.size(), 4u);
}

// Runs `body` inside the dialog's modal run, once its window is on screen.
void run_shown(Dialog& dialog, const std::function<void()>& body) {
  // A zero-delay timer queues body into the event loop that do_modal starts, so body runs with the
  // window shown. end_dialog then lets do_modal return, which is why the reference captures stay
  // valid.
  QTimer::singleShot(0, &dialog, [&] {
    body();
    dialog.end_dialog(kIdOk);
  });
  dialog.do_modal();
}

// Records every notification kind from any control as "what id" in seen, in arrival order. For
// double clicks the item is part of what.
class Notifications : public ::testing::Test {
 protected:
  // The map is filled in the constructor, so it is complete before any test body runs.
  Notifications() {
    dialog.message_map()
        .on(Notify::Clicked, kAnyControl, [this](const NotifyInfo& n) { record("clicked", n); })
        .on(Notify::Changed, kAnyControl, [this](const NotifyInfo& n) { record("changed", n); })
        .on(Notify::SelectionChanged, kAnyControl,
            [this](const NotifyInfo& n) { record("selchange", n); })
        .on(Notify::Scroll, kAnyControl, [this](const NotifyInfo& n) { record("scroll", n); })
        .on(Notify::DoubleClick, kAnyControl,
            [this](const NotifyInfo& n) { record("dblclk " + std::to_string(n.item), n); });
  }
  void record(const std::string& what, const NotifyInfo& n) {
    seen.push_back(what + " " + std::to_string(n.id));
  }

  test::RecordingDialog dialog;
  std::vector<std::string> seen;
};

TEST_F(Notifications, UserActionsReachTheMapWithTheControlId) {
  run_shown(dialog, [&] {
    QTest::mouseClick(dialog.button(1019), Qt::LeftButton);
    QTest::mouseClick(dialog.static_text(1011), Qt::LeftButton);  // a static that notifies
    QTest::mouseClick(dialog.static_text(1010), Qt::LeftButton);  // one that does not
    QTest::mouseClick(dialog.check_box(1038), Qt::LeftButton);
    dialog.slider(1016)->setFocus();
    QTest::keyClick(dialog.slider(1016), Qt::Key_Right);
    dialog.edit(1042)->setFocus();
    QTest::keyClicks(dialog.edit(1042), "ab");
  });
  // The static 1010 adds nothing, one Right key gives one scroll, and each typed character gives
  // one changed.
  EXPECT_EQ(seen, (std::vector<std::string>{"clicked 1019", "clicked 1011", "clicked 1038",
                                            "scroll 1016", "changed 1042", "changed 1042"}));
  EXPECT_TRUE(dialog.events.size() >= 1);
}

// Range, position, check state, strings and selections set by the program must not reach the map.
TEST_F(Notifications, ProgramSetValuesSendNothing) {
  run_shown(dialog, [&] {
    dialog.slider(1016)->set_range(0, 100);
    dialog.slider(1016)->set_pos(30);
    dialog.check_item(1038, true);
    dialog.check_item(1056, true);
    ComboBox* combo = dialog.combo_box(1035);
    combo->add_string("one");
    combo->add_string("two");
    combo->set_cur_sel(1);
    TabControl* tabs = dialog.tab_control(1034);
    tabs->insert_item(0, "Extension");
    tabs->insert_item(1, "Hardware");
    tabs->set_cur_sel(1);
  });
  // gtest streams the message only on failure, so front() is read only when seen is non-empty.
  EXPECT_TRUE(seen.empty()) << seen.front();
  // After the run the window is destroyed, so item lookups give null.
  EXPECT_EQ(dialog.slider(1016), nullptr);  // the window is gone after the run
}

TEST_F(Notifications, ComboAndTabChangesByTheUserNotify) {
  // -2 differs from -1 (no selection), so a body that never ran shows up in the checks below.
  int combo_selection = -2;
  int tab_selection = -2;
  run_shown(dialog, [&] {
    ComboBox* combo = dialog.combo_box(1035);
    EXPECT_EQ(combo->add_string("mic A"), 0);
    EXPECT_EQ(combo->add_string("mic B"), 1);
    combo->set_item_data(0, 7);
    combo->set_item_data(1, 9);
    EXPECT_EQ(combo->cur_sel(), -1);  // a new list has no selection
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    combo_selection = combo->cur_sel();
    // From no selection, Down may land on either item, so the data is checked for whichever one it
    // picked: 7 for 0, 9 for 1.
    EXPECT_EQ(combo->item_data(combo_selection), combo_selection == 0 ? 7 : 9);
    // Data of a row beyond the list is -1.
    EXPECT_EQ(combo->item_data(5), -1);

    TabControl* tabs = dialog.tab_control(1034);
    tabs->insert_item(0, "Extension");
    tabs->insert_item(1, "Hardware");
    tabs->insert_item(2, "Advanced");
    tabs->set_item_size(QSize(100, 27));
    const QRect second = tabs->bar()->tabRect(1);
    // Clicking the centre of tab 1 selects it and sends one selchange for 1034. Adding strings,
    // setting data and inserting tabs send nothing, as the expected list shows.
    QTest::mouseClick(tabs->bar(), Qt::LeftButton, {}, second.center());
    tab_selection = tabs->cur_sel();
    EXPECT_EQ(second.size(), QSize(100, 27));
  });
  EXPECT_GE(combo_selection, 0);
  EXPECT_EQ(tab_selection, 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"selchange 1035", "selchange 1034"}));
}

// Each row is inserted at 0, pushing earlier rows down. Ids 1, 2, 3 become rows "103", "102",
// "101" with data 3, 2, 1, and row 1 (id 2) has direction "In".
TEST_F(Notifications, ListDoubleClickGivesTheRowOrMinusOne) {
  run_shown(dialog, [&] {
    ListView* list = dialog.list_view(1055);
    list->insert_column(0, "Number", 130, ColumnAlign::Center);
    list->insert_column(1, "Direction", 70, ColumnAlign::Center);
    for (int id = 1; id <= 3; ++id) {
      const int row = list->insert_item(0, QString::number(100 + id));
      list->set_item_data(row, id);
      list->set_item_text(row, 1, id % 2 ? "Out" : "In");
    }
    // Rows go in at the top: the last inserted stands first.
    EXPECT_EQ(list->item_text(0, 0), "103");
    EXPECT_EQ(list->item_data(0), 3);
    EXPECT_EQ(list->item_data(2), 1);
    EXPECT_EQ(list->item_text(1, 1), "In");
    // A row beyond the list gives empty text.
    EXPECT_EQ(list->item_text(9, 0), "");

    const QRect row1 = list->visualItemRect(list->topLevelItem(1));
    // A double click on row 1 is reported as item 1, and one below the last row as item -1.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row1.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                       QPoint(5, list->viewport()->height() - 5));  // below the rows

    list->clearSelection();
    list->select_item(2, true);
    list->select_item(0, true);
    // With no argument, next_selected gives the topmost selected row. With a row, it gives the
    // next selected row after it, and -1 once none is left.
    EXPECT_EQ(list->next_selected(), 0);  // topmost selected row
    EXPECT_EQ(list->next_selected(0), 2);
    EXPECT_EQ(list->next_selected(2), -1);
    list->delete_all_items();
    EXPECT_EQ(list->item_count(), 0);
    EXPECT_EQ(list->next_selected(), -1);
  });
  // Only the last two entries are checked, so whatever the list reports before them does not
  // matter.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[seen.size() - 2], "dblclk 1 1055");
  EXPECT_EQ(seen.back(), "dblclk -1 1055");
}

TEST_F(Notifications, RadioGroupIsExclusiveAndCanBeCleared) {
  run_shown(dialog, [&] {
    // The program checks 1056 silently. The user's click on 1059 then unchecks it and sends the
    // only notification.
    dialog.check_item(1056, true);
    QTest::mouseClick(dialog.radio_button(1059), Qt::LeftButton);
    EXPECT_TRUE(dialog.is_item_checked(1059));
    EXPECT_FALSE(dialog.is_item_checked(1056));
    // Unchecking by program leaves no button of the group checked.
    dialog.check_item(1059, false);
    EXPECT_FALSE(dialog.is_item_checked(1059));
    EXPECT_FALSE(dialog.is_item_checked(1056));
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"clicked 1059"}));
}

TEST_F(Notifications, ProgressShowsValuesBeyondItsRangeAsFullOrEmpty) {
  run_shown(dialog, [&] {
    Progress* meter = dialog.progress(1004);
    meter->set_range(0, 100);
    // Positions are clamped into the range: 180 reads back as 100 and -3 as 0.
    meter->set_pos(180);
    EXPECT_EQ(meter->pos(), 100);
    meter->set_pos(40);
    EXPECT_EQ(meter->pos(), 40);
    meter->set_pos(-3);
    EXPECT_EQ(meter->pos(), 0);
  });
}

TEST_F(Notifications, DigitsOnlyEditRefusesTypedLetters) {
  run_shown(dialog, [&] {
    dialog.edit(1045)->setFocus();
    QTest::keyClicks(dialog.edit(1045), "3a6x0");
    // Typed letters are refused. The program can still set any text, as the next line shows.
    EXPECT_EQ(dialog.item_text(1045), "360");
    dialog.set_item_text(1045, "abc");  // the program may set any text
    EXPECT_EQ(dialog.item_text(1045), "abc");
  });
}

}  // namespace
}  // namespace tvx::ui
