// Statement texts, quoting, the refusal of statements over the longest length, and the log
// line of every write that fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/store/sql_text.h"
#include "app/store/statement.h"
#include "app/store/store.h"
#include "tests/store/log_capture.h"
#include "tests/store/temp_db.h"

namespace tvx::app {
namespace {

using testing::column_texts;
using testing::run_sql;

// The composed text is optional because compose_statement gives nullopt for a statement over the
// length limit.
struct TextCase {
  std::optional<std::string> composed;
  const char* expected;
};

// Pins the exact text of every statement template. Most arguments land inside single-quoted
// literals, while the history inserts place type and answered bare. The early-media, ringing and
// established updates carry the fixed codes 3, 2 and 1. Spacing differs between the two inserts'
// datetime calls, and that difference is pinned too.
TEST(StatementTexts, ComposeToTheExactTexts) {
  const TextCase cases[] = {
      {compose_statement("", sql::sql_select_system), "select * from system limit 1"},
      {compose_statement("", sql::sql_delete_system), "delete from system"},
      {compose_statement("", sql::sql_insert_system, 8060, 20000, 30, 30, 4, -1, -1, 0, 1),
       "insert into system(local_sip_port,local_rtp_port_start,snd_tx_level,snd_rx_level,log_level,microphone_dev,"
       "speaker_dev,rtp_red,first_run)values('8060', '20000', '30', '30', '4', '-1', '-1', '0', '1')"},
      {compose_statement("", sql::sql_select_accounts, 3), "select * from account limit 3"},
      {compose_statement("", sql::sql_delete_accounts), "delete from account"},
      {compose_statement("", sql::sql_insert_account, "pbx:5060", "201", "secret", "300", 1, 0),
       "insert into account(reg_srv,reg_user,reg_pwd,reg_timeout,is_enable,is_default)values('pbx:5060', '201', "
       "'secret', '300', '1', '0')"},
      {compose_statement("", sql::sql_insert_history_out, "1001", 1),
       "insert into history(number, time, type, length, answered)values('1001', datetime('now', 'localtime'), 1, "
       "'0', 0)"},
      {compose_statement("", sql::sql_insert_history_in, "1002", 2),
       "insert into history(number, time, type, length, answered)values('1002', datetime('now','localtime'), 2, "
       "'0', 0)"},
      {compose_statement("", sql::sql_set_answered_early_media, 7), "update history set answered=3 where id='7'"},
      {compose_statement("", sql::sql_set_answered_ringing, 7), "update history set answered=2 where id='7'"},
      {compose_statement("", sql::sql_set_answered_established, 7), "update history set answered=1 where id='7'"},
      {compose_statement("", sql::sql_set_length, 65, 7), "update history set length='65' where id='7'"},
      {compose_statement("", sql::sql_select_history_all), "select * from history"},
      {compose_statement("", sql::sql_select_history_type, 1), "select * from history where type='1'"},
      {compose_statement("", sql::sql_select_history_type_answered, 2, 0),
       "select * from history where type='2' and answered='0'"},
      {compose_statement("", sql::sql_delete_history_all), "delete from history"},
      {compose_statement("", sql::sql_delete_history_type, 1), "delete from history where type='1'"},
      {compose_statement("", sql::sql_delete_history_type_answered, 2, 1),
       "delete from history where type='2' and answered='1'"},
  };
  // ASSERT stops the loop at a refused statement, since dereferencing an empty optional on the
  // next line would be undefined.
  for (const TextCase& c : cases) {
    ASSERT_TRUE(c.composed.has_value()) << c.expected;
    EXPECT_EQ(*c.composed, c.expected);
  }
}

// The SQL way of escaping a quote in a literal: o'brien becomes 'o''brien'.
TEST(StatementTexts, ASingleQuoteIsDoubledInsideItsLiteral) {
  EXPECT_EQ(compose_statement("", sql::sql_insert_history_in, "o'brien", 2),
            "insert into history(number, time, type, length, answered)values('o''brien', datetime('now','localtime'), "
            "2, '0', 0)");
}

using testing::LogCapture;

TEST(StatementLength, TheLongestStatementRunsAndOneMoreCharacterIsRefused) {
  // The length of the insert with an empty number. Filling the number with exactly limit minus
  // that many characters brings the composed text to exactly kMaxStatementLength.
  const std::size_t base_length = compose_statement("", sql::sql_insert_history_out, "", 1)->size();
  const std::string fits(kMaxStatementLength - base_length, '1');
  LogCapture log;
  // The first argument is the label that a refusal's log line names; the length checks above pass
  // an empty label.
  const auto longest = compose_statement("sql_insert_history_out", sql::sql_insert_history_out, fits.c_str(), 1);
  ASSERT_TRUE(longest.has_value());
  EXPECT_EQ(longest->size(), kMaxStatementLength);
  EXPECT_TRUE(log.lines().empty());

  const std::string too_long = fits + "1";
  EXPECT_FALSE(compose_statement("sql_insert_history_out", sql::sql_insert_history_out, too_long.c_str(), 1));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("sql_insert_history_out refused"), std::string::npos) << log.lines()[0];
}

TEST(StatementLength, DoubledQuotesCountTowardsTheLimit) {
  const std::size_t base_length = compose_statement("", sql::sql_insert_history_out, "", 1)->size();
  // Each quote becomes two, so (limit - base) / 2 + 1 quotes grow to at least limit - base + 1
  // characters, one past the limit, although the raw text would fit.
  const std::string quotes((kMaxStatementLength - base_length) / 2 + 1, '\'');
  LogCapture log;
  EXPECT_FALSE(compose_statement("sql_insert_history_out", sql::sql_insert_history_out, quotes.c_str(), 1));
  EXPECT_EQ(log.lines().size(), 1u);
}

// These tests create the tables they need on an empty temporary database.
class RefusedStatements : public testing::TempDbTest {};

// The number alone exceeds the limit, so the insert is refused before it reaches SQLite. It gives
// no id, adds no row and writes one log line.
TEST_F(RefusedStatements, AnOverlongNumberInsertsNoHistoryRowAndGivesNoId) {
  run_sql(db(), "create table history(id integer primary key, number, time, type integer, length, answered integer)");
  ASSERT_EQ(insert_history(db(), kHistoryOutgoing, "1001"), 1);
  LogCapture log;
  EXPECT_EQ(insert_history(db(), kHistoryIncoming, std::string(kMaxStatementLength, '2')), std::nullopt);
  EXPECT_EQ(column_texts(db(), "select number from history"), std::vector<std::string>{"1001"});
  EXPECT_EQ(log.lines().size(), 1u);
}

// A real file whose every table refuses every change, with SQLite's own message.
class FailedWrites : public testing::TempDbTest {
 protected:
  // The triggers are made after the two inserts so that those rows exist. From then on, every
  // insert, update and delete on the three tables aborts with one fixed message, which each log
  // line must carry.
  void SetUp() override {
    TempDbTest::SetUp();
    run_sql(db(), testing::file_text(TVX_DB_SCHEMA));
    run_sql(db(), "insert into history(number, time, type, length, answered) values('1001', 't', 1, '0', 0)");
    run_sql(db(), "insert into account(reg_srv, reg_user) values('old:5060', '100')");
    for (const char* table : {"system", "account", "history"}) {
      for (const char* change : {"insert", "update", "delete"}) {
        run_sql(db(), std::string("create trigger refuse_") + change + "_" + table + " before " + change + " on " +
                          table + " begin select raise(abort, 'the disk says no'); end");
      }
    }
  }
};

// The expected lines follow the calls in order. A failed write also adds a line of its own: the
// settings and account rewrites add "left as it was" after their failed delete, and the length
// update adds "call length of 65 s lost". The history length stays "0".
TEST_F(FailedWrites, EachLeavesALineWithTheLabelAndSqlitesMessageButNoValue) {
  AccountSlots slots;
  slots[0].reg_srv = "pbx:5060";
  slots[0].reg_pwd = "hunter2";
  LogCapture log;
  save_settings(db(), Settings{});
  save_accounts(db(), slots);
  EXPECT_EQ(insert_history(db(), kHistoryOutgoing, "2001"), std::nullopt);
  set_history_answered(db(), 1, kAnsweredEstablished);
  set_history_length(db(), 1, 65);
  delete_history(db(), HistoryFilter{});

  // A rewrite stops at its first failure and leaves its table as it was.
  const std::vector<std::string> labels{"sql_delete_system",      "table system left as it was",
                                        "sql_delete_accounts",    "table account left as it was",
                                        "sql_insert_history_out", "sql_set_answered",
                                        "sql_set_length",         "call length of 65 s lost",
                                        "sql_delete_history"};
  ASSERT_EQ(log.lines().size(), labels.size()) << ::testing::PrintToString(log.lines());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    EXPECT_NE(log.lines()[i].find(labels[i]), std::string::npos) << log.lines()[i];
    // Only the statement labels, which start with "sql_", are followed by "failed: " and SQLite's
    // message; the other entries are follow-up lines.
    if (labels[i].starts_with("sql_")) {
      EXPECT_NE(log.lines()[i].find(labels[i] + " failed: the disk says no"), std::string::npos) << log.lines()[i];
    }
    // No line may carry the password, so a failed statement's values stay out of the log.
    EXPECT_EQ(log.lines()[i].find("hunter2"), std::string::npos) << log.lines()[i];
  }
  EXPECT_EQ(column_texts(db(), "select length from history"), std::vector<std::string>{"0"});
}

// A call whose row could not be inserted has nowhere to keep its length: that is logged too.
TEST_F(FailedWrites, ALengthWithoutARowIsLoggedAsLost) {
  LogCapture log;
  // With no row id there is no row to update, and the call must still leave exactly one line
  // saying that the length was lost.
  set_history_length(db(), std::nullopt, 12);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("call length of 12 s lost"), std::string::npos) << log.lines()[0];
}

}  // namespace
}  // namespace tvx::app
