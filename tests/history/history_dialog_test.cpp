// The call-history dialog alone: how it opens, what each fill lists, the filters, Clear and
// the help text.
#include <gtest/gtest.h>

#include <QDir>
#include <QHeaderView>
#include <QTest>

#include "app/history/history_texts.h"
#include "app/shell/texts.h"
#include "app/store/app_state.h"
#include "platform/skin/skin_se.h"
#include "platform/ui/application.h"
#include "tests/app/window_fixture.h"
#include "tests/history/history_fixture.h"

namespace tvx::app::testing {
namespace {

// Runs the history dialog alone, with no main window, on a fresh database in a temporary
// directory. The shared AppState is replaced before and after each test, so no database or current
// call carries over between tests.
class HistoryDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_state() = AppState{};
    ui::set_application_title(text::kAppTitle);
    // The dialog lists the rows of cfg_db in the shared state, so the database is opened there and
    // given the real schema before any row is stored.
    ASSERT_TRUE(app_state().cfg_db.open(dir_.dir_with_separator() + "TVXcfgV2.dat"));
    run_sql(db(), read_file(TVX_DB_SCHEMA));
  }
  void TearDown() override { app_state() = AppState{}; }

  sqlite3* db() { return app_state().cfg_db.get(); }
  void store(const std::vector<StoredRow>& rows) {
    for (const StoredRow& row : rows) run_sql(db(), insert_sql(row));
  }
  std::vector<std::string> stored_ids() { return column_texts(db(), "select id from history order by id"); }

  // The rows a fill lists, and the count line after it.
  struct Fill {
    std::vector<ListedRow> rows;
    std::string count;
  };
  // Calls FillList directly on the open dialog, replacing the fill it made on opening. fill(0, 0)
  // lists every stored row in the cases here.
  Fill fill(int32_t type, uint8_t answered) {
    Fill result;
    run_history([&](tv_history& dialog) {
      dialog.FillList(type, answered);
      result = {listed_rows(dialog), dialog.item_text(IDC_HISTORY_COUNT)};
    });
    return result;
  }

  TempDir dir_;
  AnsweredBoxes answers_;
};

TEST_F(HistoryDialogTest, OpensOnAllWithCentredColumnsIconAndSkin) {
  // Clearing the recorded skin calls first lets the comparison below see only this dialog's calls,
  // in their order.
  skin::clear_recorded_calls();
  store({{1, "1001", 1, 1}});
  run_history([&](tv_history& dialog) {
    EXPECT_EQ(dialog.windowTitle().toStdString(), "History");
    EXPECT_FALSE(dialog.windowIcon().isNull());
    EXPECT_TRUE(dialog.is_item_checked(IDC_FILTER_ALL));
    for (int radio : {IDC_FILTER_DIALED, IDC_FILTER_ANSWERED_IN, IDC_FILTER_MISSED}) {
      EXPECT_FALSE(dialog.is_item_checked(radio)) << radio;
    }
    EXPECT_EQ(dialog.item_text(IDC_HISTORY_COUNT), "Count: 1");

    const ui::ListView* list = dialog.list();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    const std::vector<std::pair<std::string, int>> columns = {
        {"Number", 130}, {"Direction", 70}, {"Status", 70}, {"Call Time", 150}, {"Duration", 100}};
    ASSERT_EQ(list->column_count(), static_cast<int>(columns.size()));
    for (int column = 0; column < list->column_count(); ++column) {
      EXPECT_EQ(list->headerItem()->text(column).toStdString(), columns[column].first);
      EXPECT_EQ(list->columnWidth(column), columns[column].second);
      // Only the horizontal bits are compared, so a vertical alignment set alongside them does not
      // fail the check.
      EXPECT_EQ(list->topLevelItem(0)->textAlignment(column) & Qt::AlignHorizontal_Mask, Qt::AlignHCenter)
          << columns[column].first;
    }
    const std::vector<std::pair<int, std::string>> buttons = {{IDC_HISTORY_DIAL, "&Dial"},
                                                              {IDC_HISTORY_DIAL_EXTERNAL, "Dial &External Number"},
                                                              {IDC_HISTORY_CLEAR, "&Clear"},
                                                              {IDC_HISTORY_HELP, "?"}};
    for (const auto& [id, label] : buttons) EXPECT_EQ(dialog.item_text(id), label);
  });
  EXPECT_EQ(skin::recorded_calls(), (std::vector<std::string>{
                                        "SkinSE_Init(dialog 149, 1)",
                                        "SkinSE_Attach(dialog 149, null)",
                                        "SkinSE_Button_SetLogoPng(1060, \"del.png\", \"del.png\", 0, 1)",
                                        "SkinSE_Button_SetLogoPng(1061, \"test.png\", \"test.png\", 0, 1)",
                                    }));
}

TEST_F(HistoryDialogTest, EveryRunOpensOnAllWithAFreshFill) {
  store({{1, "1001", 1, 1}, {2, "1002", 2, 0}});
  run_history([&](tv_history& dialog) {
    dialog.radio_button(IDC_FILTER_MISSED)->click();
    EXPECT_EQ(dialog.item_text(IDC_HISTORY_COUNT), "Count: 1");
  });
  store({{3, "1003", 2, 1}});
  // Missed was left checked at the end of the first run, yet the second run finds All checked and
  // lists the row stored between the runs.
  run_history([&](tv_history& dialog) {
    EXPECT_TRUE(dialog.is_item_checked(IDC_FILTER_ALL));
    EXPECT_FALSE(dialog.is_item_checked(IDC_FILTER_MISSED));
    EXPECT_EQ(dialog.item_text(IDC_HISTORY_COUNT), "Count: 3");
  });
}

TEST_F(HistoryDialogTest, FillListsTheRowsNewestFirstWithTheirTexts) {
  struct Case {
    const char* name;
    std::vector<StoredRow> stored;
    std::vector<ListedRow> listed;  // top first
  };
  // The time each listed row shows when its stored row gives none.
  const std::string t = "2026-12-01 10:00:00";
  // Durations are seconds shown as hours, minutes and seconds: 3725 is 1 h 2 min 5 s, so 01:02:05,
  // and 360000 is 100 hours, shown as 100 rather than wrapped. For outgoing rows, codes 0 to 3
  // read Failed, Answered, No Pickup and Tone, and 5 reads empty. For incoming rows, 0 reads
  // Missed and 1 or 7 Answered. Direction 3 shows neither a direction nor a status. Code 256 keeps
  // only its low 8 bits, 0, so it reads Failed.
  const std::vector<Case> cases = {
      {"empty table", {}, {}},
      {"read 1, 2, 3 stands 3, 2, 1",
       {{1, "201", 1, 1, "5"}, {2, "202", 2, 0}, {3, "203", 2, 1, "61"}},
       {{"203", "In", "Answered", t, "00:01:01", 3},
        {"202", "In", "Missed", t, "00:00:00", 2},
        {"201", "Out", "Answered", t, "00:00:05", 1}}},
      {"durations",
       {{1, "1", 1, 1, "3725"}, {2, "2", 1, 1, "360000"}, {3, "3", 1, 1, "0"}},
       {{"3", "Out", "Answered", t, "00:00:00", 3},
        {"2", "Out", "Answered", t, "100:00:00", 2},
        {"1", "Out", "Answered", t, "01:02:05", 1}}},
      {"outgoing answer codes",
       {{1, "a", 1, 0}, {2, "b", 1, 1}, {3, "c", 1, 2}, {4, "d", 1, 3}, {5, "e", 1, 5}},
       {{"e", "Out", "", t, "00:00:00", 5},
        {"d", "Out", "Tone", t, "00:00:00", 4},
        {"c", "Out", "No Pickup", t, "00:00:00", 3},
        {"b", "Out", "Answered", t, "00:00:00", 2},
        {"a", "Out", "Failed", t, "00:00:00", 1}}},
      {"incoming answer codes and an unknown direction",
       {{1, "a", 2, 0}, {2, "b", 2, 1}, {3, "c", 2, 7}, {4, "d", 3, 1, "42"}},
       {{"d", "", "", t, "00:00:42", 4},
        {"c", "In", "Answered", t, "00:00:00", 3},
        {"b", "In", "Answered", t, "00:00:00", 2},
        {"a", "In", "Missed", t, "00:00:00", 1}}},
      {"answer code 256 is 0 in 8 bits", {{1, "a", 1, 256}}, {{"a", "Out", "Failed", t, "00:00:00", 1}}},
      {"long number cut to 63 characters",
       {{1, std::string(70, '7'), 1, 1}},
       {{std::string(63, '7'), "Out", "Answered", t, "00:00:00", 1}}},
  };
  // The table is emptied before each case because every case stores its rows from id 1 again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run_sql(db(), "delete from history");
    store(c.stored);
    const Fill result = fill(0, 0);
    EXPECT_EQ(result.rows, c.listed);
    EXPECT_EQ(result.count, "Count: " + std::to_string(c.listed.size()));
  }
}

// Each radio refills with its own rows, also when it is clicked while already checked.
TEST_F(HistoryDialogTest, FilterRadiosRefillWithTheirRows) {
  // Type 1 rows list as Out and type 2 rows as In. in-ringing is incoming with code 2, so it
  // counts as neither answered nor missed and only All lists it.
  store({{1, "out-failed", 1, 0},
         {2, "in-missed", 2, 0},
         {3, "in-answered", 2, 1},
         {4, "out-answered", 1, 1},
         {5, "in-missed-2", 2, 0},
         {6, "in-ringing", 2, 2}});
  struct Case {
    int radio;
    std::vector<std::string> numbers;
  };
  // All comes last although it is checked when the dialog opens, so this case also shows that
  // clicking the already checked radio refills the list.
  const std::vector<Case> cases = {
      {IDC_FILTER_DIALED, {"out-answered", "out-failed"}},
      {IDC_FILTER_ANSWERED_IN, {"in-answered"}},
      {IDC_FILTER_MISSED, {"in-missed-2", "in-missed"}},
      {IDC_FILTER_ALL, {"in-ringing", "in-missed-2", "out-answered", "in-answered", "in-missed", "out-failed"}},
  };
  run_history([&](tv_history& dialog) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.radio);
      QTest::mouseClick(dialog.radio_button(c.radio), Qt::LeftButton);
      EXPECT_TRUE(dialog.is_item_checked(c.radio));
      std::vector<std::string> numbers;
      for (const ListedRow& row : listed_rows(dialog)) numbers.push_back(row.number);
      EXPECT_EQ(numbers, c.numbers);
      EXPECT_EQ(dialog.item_text(IDC_HISTORY_COUNT), "Count: " + std::to_string(c.numbers.size()));
    }
    // Rows added while open show at the next fill, also from the radio already checked.
    store({{7, "new", 1, 1}});
    EXPECT_EQ(dialog.list()->item_count(), 6);
    QTest::mouseClick(dialog.radio_button(IDC_FILTER_ALL), Qt::LeftButton);
    // The new row has id 7, the newest, so it heads the list.
    EXPECT_EQ(dialog.list()->item_text(0, 0).toStdString(), "new");
    EXPECT_EQ(dialog.item_text(IDC_HISTORY_COUNT), "Count: 7");
  });
}

// A column the result lacks reads as empty text or 0 on every row; NULL reads as empty.
TEST_F(HistoryDialogTest, MissingColumnsAndNullValuesReadAsEmpty) {
  struct Case {
    const char* name;
    const char* table;
    const char* rows;
    std::vector<ListedRow> listed;
  };
  // A missing length column leaves Duration empty, yet a NULL length still shows 00:00:00. A
  // missing id reads 0, and a NULL answered reads 0, which on an outgoing row is Failed.
  const std::vector<Case> cases = {
      {"no length or time column",
       "create table history(id integer primary key, number text, type integer, answered integer)",
       "insert into history values(1, '11', 1, 1); insert into history values(2, '12', 2, 0)",
       {{"12", "In", "Missed", "", "", 2}, {"11", "Out", "Answered", "", "", 1}}},
      {"no id column",
       "create table history(number text, time text, type integer, length integer, answered integer)",
       "insert into history values('13', 'x', 1, 9, 2)",
       {{"13", "Out", "No Pickup", "x", "00:00:09", 0}}},
      {"null values",
       "create table history(id integer primary key, number, time, type integer, length, answered integer)",
       "insert into history values(5, null, null, 1, null, null)",
       {{"", "Out", "Failed", "", "00:00:00", 5}}},
      {"no history table", "select 1", "select 1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run_sql(db(), "drop table if exists history");
    // In the last case both statements are a plain select, so the history table stays dropped and
    // the fill lists nothing.
    run_sql(db(), c.table);
    run_sql(db(), c.rows);
    const Fill result = fill(0, 0);
    EXPECT_EQ(result.rows, c.listed);
    EXPECT_EQ(result.count, "Count: " + std::to_string(c.listed.size()));
  }
}

TEST_F(HistoryDialogTest, ClearAsksThenDeletesTheCheckedFiltersRows) {
  // Ids 1 and 4 are outgoing, 2 is missed and 3 answered in. Id 5 is incoming with code 2, so
  // neither the Answered In nor the Missed filter deletes it.
  const std::vector<StoredRow> rows = {{1, "a", 1, 0}, {2, "b", 2, 0}, {3, "c", 2, 1}, {4, "d", 1, 1}, {5, "e", 2, 2}};
  struct Case {
    const char* name;
    int radio;
    int answer;
    std::vector<std::string> ids_left;
    int listed_after;
  };
  // With No, the database keeps every row and the list keeps what the filter showed: two rows for
  // Dialed Calls. With Yes, only the checked filter's rows are deleted, and the list is emptied
  // without being read again.
  const std::vector<Case> cases = {
      {"All, No", IDC_FILTER_ALL, ui::kIdNo, {"1", "2", "3", "4", "5"}, 5},
      {"Dialed Calls, No", IDC_FILTER_DIALED, ui::kIdNo, {"1", "2", "3", "4", "5"}, 2},
      {"All, Yes", IDC_FILTER_ALL, ui::kIdYes, {}, 0},
      {"Dialed Calls, Yes", IDC_FILTER_DIALED, ui::kIdYes, {"2", "3", "5"}, 0},
      {"Answered In, Yes", IDC_FILTER_ANSWERED_IN, ui::kIdYes, {"1", "2", "4", "5"}, 0},
      {"Missed Calls, Yes", IDC_FILTER_MISSED, ui::kIdYes, {"1", "3", "4", "5"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run_sql(db(), "delete from history");
    store(rows);
    // answers_ records each message box and gives the reply set here. The record is cleared so
    // each case counts only its own boxes.
    answers_.boxes.clear();
    answers_.yes_no_answer = c.answer;
    const int code = run_history([&](tv_history& dialog) {
      QTest::mouseClick(dialog.radio_button(c.radio), Qt::LeftButton);
      const std::string count_before = dialog.item_text(IDC_HISTORY_COUNT);
      QTest::mouseClick(dialog.button(IDC_HISTORY_CLEAR), Qt::LeftButton);
      EXPECT_EQ(dialog.list()->item_count(), c.listed_after);
      EXPECT_EQ(dialog.item_text(IDC_HISTORY_COUNT), c.answer == ui::kIdNo ? count_before : std::string("Count: 0"));
      // The list is not read again: rows the filter keeps show only at the next fill.
      EXPECT_TRUE(dialog.is_item_checked(c.radio));
    });
    // Clear never closes the dialog, whatever the answer.
    EXPECT_EQ(code, kLeftOpen);
    EXPECT_EQ(stored_ids(), c.ids_left);
    ASSERT_EQ(answers_.boxes.size(), 1u);
    EXPECT_EQ(answers_.boxes[0].text, "Clear selected type Call History, are you sure?");
    EXPECT_EQ(answers_.boxes[0].caption, "");
    EXPECT_EQ(answers_.boxes[0].flags, ui::mb::kYesNo | ui::mb::kIconQuestion);
  }
}

TEST_F(HistoryDialogTest, ClearWithNoRadioCheckedDeletesNothing) {
  store({{1, "a", 1, 0}});
  run_history([&](tv_history& dialog) {
    // With every radio unchecked no filter is chosen: the list and the count are emptied, but the
    // stored row stays.
    dialog.check_item(IDC_FILTER_ALL, false);
    dialog.OnBnClickedClear();
    EXPECT_EQ(dialog.list()->item_count(), 0);
    EXPECT_EQ(dialog.item_text(IDC_HISTORY_COUNT), "Count: 0");
  });
  EXPECT_EQ(stored_ids(), std::vector<std::string>{"1"});
}

TEST_F(HistoryDialogTest, ClearOnADatabaseWithoutTheTableEmptiesTheListQuietly) {
  store({{1, "a", 1, 0}});
  run_history([&](tv_history& dialog) {
    // The table is dropped behind the open dialog. Clear still asks once, then empties the list
    // and the count, and a failed delete adds no second box.
    run_sql(db(), "drop table history");
    dialog.OnBnClickedClear();
    EXPECT_EQ(dialog.item_text(IDC_HISTORY_COUNT), "Count: 0");
    EXPECT_EQ(dialog.list()->item_count(), 0);
  });
  EXPECT_EQ(answers_.boxes.size(), 1u);
}

TEST_F(HistoryDialogTest, HelpShowsItsThreeLinesWithTheApplicationTitle) {
  const int code =
      run_history([&](tv_history& dialog) { QTest::mouseClick(dialog.button(IDC_HISTORY_HELP), Qt::LeftButton); });
  EXPECT_EQ(code, kLeftOpen);
  ASSERT_EQ(answers_.boxes.size(), 1u);
  EXPECT_EQ(answers_.boxes[0].text,
            "o  Select a row and click \"Dial\" to make a call to it.\n"
            "o  Select a row, double click to make call to it.\n"
            "o  Click \"Dial External Number\" if you need to add *9 in the front.");
  // The caption is the application title set in SetUp.
  EXPECT_EQ(answers_.boxes[0].caption, "CORVANE Softphone KDR Z28");
  EXPECT_EQ(answers_.boxes[0].flags, ui::mb::kIconInformation);
}

TEST_F(HistoryDialogTest, EscEnterAndTheCloseBoxEndTheDialog) {
  store({{1, "1001", 1, 1}});
  EXPECT_EQ(run_history([](tv_history& dialog) { QTest::keyClick(dialog.list(), Qt::Key_Escape); }), ui::kIdCancel);
  // Enter on the list (no push button has the focus) ends it too, also on a selected row.
  EXPECT_EQ(run_history([](tv_history& dialog) {
              dialog.list()->select_item(0, true);
              QTest::keyClick(dialog.list(), Qt::Key_Return);
            }),
            ui::kIdOk);
  // The close box ends the dialog with Cancel, as Escape does, while Enter gives Ok.
  EXPECT_EQ(run_history([](tv_history& dialog) { dialog.send_sys_command(ui::SysCommand::Close); }), ui::kIdCancel);
}

TEST_F(HistoryDialogTest, ScreenshotWithTheSkin) {
  // The skin is installed before the dialog opens so that the picture shows the dialog drawn with
  // it.
  ASSERT_EQ(skin::InstallSkinSE(TVX_SKIN_ROOT, "default", 0, 0), 1);
  store({{1, "1001", 1, 1, "125", "2026-12-01 09:12:40"},
         {2, "2045", 2, 0, "0", "2026-12-01 09:30:02"},
         {3, "1001", 2, 1, "3725", "2026-12-01 10:05:11"},
         {4, "*9 5550123", 1, 2, "0", "2026-12-01 11:47:55"},
         {5, "3300", 1, 3, "0", "2026-12-01 12:02:19"}});
  run_history([&](tv_history& dialog) {
    // Rows stand newest first, so row 1 is id 4, the second from the top; the picture also shows a
    // selected row.
    dialog.list()->select_item(1, true);
    // mkpath creates the directory and any missing parents, and succeeds when the directory
    // already exists.
    QDir().mkpath(TVX_SCREENSHOT_DIR);
    EXPECT_TRUE(dialog.grab().save(QString(TVX_SCREENSHOT_DIR) + "/history_dialog.png"));
  });
  skin::UnstallSkinSE();
}

}  // namespace
}  // namespace tvx::app::testing
