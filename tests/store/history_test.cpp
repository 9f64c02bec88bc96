// Call history: inserts, updates, the three filters and the reader.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "app/store/store.h"
#include "tests/store/temp_db.h"

namespace tvx::app {
namespace {

using testing::column_texts;
using testing::run_sql;

// The delivered declaration of the history table.
constexpr char kHistoryTable[] =
    "create table history(id integer primary key, number text, time text, type integer, length integer, "
    "answered integer)";

// "yyyy-mm-dd hh:mm:ss", as datetime('now','localtime') gives it.
bool is_local_time(const std::string& text) {
  // Each 'd' stands for one digit and every other character must match exactly. The length is
  // checked first so that pattern[i] stays in range; a 20-character text fails there.
  const std::string pattern = "dddd-dd-dd dd:dd:dd";
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The cast avoids passing a negative char to isdigit, which is undefined.
    const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
    if (pattern[i] == 'd' ? !digit : text[i] != pattern[i]) return false;
  }
  return true;
}

// Each test gets a temporary database holding only the delivered history table, so only the
// history calls have anything to work on.
class History : public testing::TempDbTest {
 protected:
  void SetUp() override {
    TempDbTest::SetUp();
    run_sql(db(), kHistoryTable);
  }

  // Inserts a call and gives it an answer code; returns the row id.
  int32_t add_call(int direction, const std::string& number, int answered, int32_t seconds = 0) {
    const std::optional<int32_t> id = insert_history(db(), direction, number);
    EXPECT_TRUE(id.has_value());
    set_history_answered(db(), id.value_or(0), answered);
    if (seconds != 0) set_history_length(db(), id.value_or(0), seconds);
    return id.value_or(0);
  }

  // Gathers the numbers of the rows the filter selects, in the order read_history hands them over.
  std::vector<std::string> numbers(HistoryFilter filter) {
    std::vector<std::string> read;
    read_history(db(), filter, [&](const HistoryRow& row) { read.emplace_back(row.number.view()); });
    return read;
  }
};

// The typeof checks show that type and answered are stored as integers, not text. The outgoing row
// reads back with type 1 and the incoming row with type 2, both with answered and length 0.
TEST_F(History, InsertsGiveConsecutiveIdsAndStoreBareIntegers) {
  EXPECT_EQ(insert_history(db(), kHistoryOutgoing, "1001"), 1);
  EXPECT_EQ(insert_history(db(), kHistoryIncoming, "1002"), 2);
  EXPECT_EQ(column_texts(db(), "select typeof(type) || ',' || typeof(answered) || ',' || type || ',' || answered"
                               " || ',' || length from history order by id"),
            (std::vector<std::string>{"integer,integer,1,0,0", "integer,integer,2,0,0"}));
  for (const std::string& time : column_texts(db(), "select time from history")) {
    EXPECT_TRUE(is_local_time(time)) << time;
  }
}

// Dropping the table makes the second insert fail, and the result must be nullopt rather than the
// connection's stale id.
TEST_F(History, AFailedInsertGivesNoRowId) {
  ASSERT_EQ(insert_history(db(), kHistoryOutgoing, "1001"), 1);
  run_sql(db(), "drop table history");
  // The connection's last-insert row id still says 1: it must not be handed out again.
  EXPECT_EQ(insert_history(db(), kHistoryOutgoing, "1002"), std::nullopt);
}

// The first row moves from ringing to early media (3). Code 7 matches no statement, so the second
// row keeps answered 1 and length 65.
TEST_F(History, UpdatesTouchOnlyTheirRow) {
  const int32_t first = add_call(kHistoryOutgoing, "1001", kAnsweredRinging);
  const int32_t second = add_call(kHistoryOutgoing, "1002", kAnsweredEstablished, 65);
  set_history_answered(db(), first, kAnsweredEarlyMedia);
  set_history_answered(db(), second, 7);  // no such answer code: nothing changes
  EXPECT_EQ(column_texts(db(), "select id || ':' || answered || ':' || length from history order by id"),
            (std::vector<std::string>{std::to_string(first) + ":3:0", std::to_string(second) + ":1:65"}));
}

// Each case names a filter, the rows it reads and the rows that deleting with it leaves behind.
struct FilterCase {
  const char* name;
  HistoryFilter filter;
  std::vector<std::string> selected;   // numbers read, in table order
  std::vector<std::string> remaining;  // numbers left after deleting with the same filter
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

// Six calls mixing both directions and several answer codes, inserted in a fixed order, so each
// case can state its selected and remaining numbers exactly.
class HistoryFilters : public History, public ::testing::WithParamInterface<FilterCase> {
 protected:
  void SetUp() override {
    History::SetUp();
    add_call(kHistoryOutgoing, "out-none", kAnsweredNone);
    add_call(kHistoryOutgoing, "out-ringing", kAnsweredRinging);
    add_call(kHistoryIncoming, "in-answered", kAnsweredEstablished);
    add_call(kHistoryIncoming, "in-missed-1", kAnsweredNone);
    add_call(kHistoryOutgoing, "out-established", kAnsweredEstablished);
    add_call(kHistoryIncoming, "in-missed-2", kAnsweredNone);
  }
};

// The filter values reach SQL as quoted text such as type='1', yet they must still match the
// integer columns: SQLite converts the text operand when it compares it with a column of integer
// affinity.
TEST_P(HistoryFilters, QuotedNumbersMatchIntegerColumns) {
  EXPECT_EQ(numbers(GetParam().filter), GetParam().selected);
  delete_history(db(), GetParam().filter);
  EXPECT_EQ(numbers({}), GetParam().remaining);
}

// A filter of {0, 0} selects every row, so deleting with it leaves the table empty.
const FilterCase kFilterCases[] = {
    {"All", {0, 0}, {"out-none", "out-ringing", "in-answered", "in-missed-1", "out-established", "in-missed-2"}, {}},
    {"Dialed",
     {kHistoryOutgoing, 0},
     {"out-none", "out-ringing", "out-established"},
     {"in-answered", "in-missed-1", "in-missed-2"}},
    {"AnsweredIn",
     {kHistoryIncoming, kAnsweredEstablished},
     {"in-answered"},
     {"out-none", "out-ringing", "in-missed-1", "out-established", "in-missed-2"}},
    {"Missed",
     {kHistoryIncoming, kAnsweredNone},
     {"in-missed-1", "in-missed-2"},
     {"out-none", "out-ringing", "in-answered", "out-established"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, HistoryFilters, ::testing::ValuesIn(kFilterCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// 3725 s is 1 h, 2 min and 5 s, hence "01:02:05". The 19 characters of time are the "yyyy-mm-dd
// hh:mm:ss" form.
TEST_F(History, ReaderGivesEveryValueOfARow) {
  const int32_t id = add_call(kHistoryIncoming, "1001", kAnsweredEstablished, 3725);
  std::vector<HistoryRow> rows;
  EXPECT_EQ(read_history(db(), {}, [&](const HistoryRow& row) { rows.push_back(row); }), 1);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].number, "1001");
  EXPECT_EQ(rows[0].type, kHistoryIncoming);
  EXPECT_EQ(rows[0].id, id);
  EXPECT_EQ(rows[0].answered, kAnsweredEstablished);
  EXPECT_EQ(rows[0].time.view().size(), 19u);
  EXPECT_EQ(rows[0].duration, "01:02:05");
}

// This table has no id, time or length column, so those fields keep their defaults. The text '300'
// in an untyped column is read as the integer 300, and keeping its low 8 bits leaves 300 - 256 =
// 44.
TEST_F(History, ReaderKeepsValuesOfColumnsTheResultLacks) {
  run_sql(db(), "drop table history");
  run_sql(db(), "create table history(number, answered, type)");
  run_sql(db(), "insert into history values('1001', '300', 2)");
  run_sql(db(), "insert into history values(NULL, NULL, 1)");
  std::vector<HistoryRow> rows;
  read_history(db(), {}, [&](const HistoryRow& row) { rows.push_back(row); });
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].answered, 44);  // the low 8 bits
  EXPECT_EQ(rows[1].number, "");    // NULL reads as empty
  EXPECT_EQ(rows[1].answered, 0);
  EXPECT_EQ(rows[1].type, 1);
  for (const HistoryRow& row : rows) {
    EXPECT_EQ(row.id, 0);
    EXPECT_TRUE(row.time.empty());
    EXPECT_TRUE(row.duration.empty());
  }
}

// A 100-character number reads back as its first 63 characters, and a 40-character time as its
// first 31.
TEST_F(History, TextsAreCutToTheirWidths) {
  run_sql(db(), "insert into history(number, time, type, length, answered) values('" + std::string(100, '9') + "', '" +
                    std::string(40, 't') + "', 1, 0, 0)");
  HistoryRow last;
  read_history(db(), {}, [&](const HistoryRow& row) { last = row; });
  EXPECT_EQ(last.number, std::string(63, '9'));
  EXPECT_EQ(last.time, std::string(31, 't'));
}

// The quote is doubled inside the number's literal, so the whole text is stored as it stands and
// the keep-me row survives.
TEST_F(History, NumbersWithQuotesAreStoredIntactAndAddNoSql) {
  const std::string hostile = "1'); delete from history; --";
  add_call(kHistoryOutgoing, "keep-me", kAnsweredNone);
  const std::optional<int32_t> id = insert_history(db(), kHistoryIncoming, hostile);
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(numbers({}), (std::vector<std::string>{"keep-me", hostile}));
}

// With the table gone, the read counts 0 and each write simply returns; the test passes if none of
// them crashes or throws.
TEST_F(History, WithoutTheTableNothingIsReadAndNothingBreaks) {
  run_sql(db(), "drop table history");
  EXPECT_EQ(read_history(db(), {}, {}), 0);
  set_history_answered(db(), 1, kAnsweredEstablished);
  set_history_length(db(), 1, 10);
  delete_history(db(), {});
}

}  // namespace
}  // namespace tvx::app
