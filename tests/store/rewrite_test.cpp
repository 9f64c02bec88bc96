// The two rewrites of a whole table, the settings row and the extension rows, on real
// database files: each replaces the stored rows or leaves them exactly as they were, when
// an insert fails after the delete and when another process holds the database's lock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/store/store.h"
#include "tests/store/database_lock.h"
#include "tests/store/log_capture.h"
#include "tests/store/slot_values.h"
#include "tests/store/temp_db.h"

namespace tvx::app {
namespace {

using testing::LogCapture;
using testing::run_sql;
using testing::table_rows;

enum class Table { System, Account };

const char* table_name(Table table) { return table == Table::System ? "system" : "account"; }

// What each rewrite stores, in the delivered tables' column order.
const std::vector<std::string> kNewRows[] = {
    {"5070|21000|55|66|3|1|2|1|0"},
    {"new1:5060|201|pw1|60|1|1", "new2:5060|202|pw2|120|1|0"},
};

class Rewrites : public testing::TempDbTest {
 protected:
  void SetUp() override {
    TempDbTest::SetUp();
    run_sql(db(), testing::file_text(TVX_DB_SCHEMA));
    run_sql(db(), "delete from system");
    run_sql(db(), "insert into system values('5001', '20002', '44', '33', '2', '-1', '-1', '0', '0')");
    run_sql(db(), "insert into account values('old1:5060', '101', 'old-pw1', '300', '1', '1')");
    run_sql(db(), "insert into account values('old2:5060', '102', 'old-pw2', '600', '0', '0')");
  }

  void rewrite(Table table) {
    if (table == Table::System) {
      Settings settings;
      settings.local_sip_port = 5070;
      settings.local_rtp_port_start = 21000;
      settings.snd_tx_level = 55;
      settings.snd_rx_level = 66;
      settings.log_level = 3;
      settings.microphone_dev = 1;
      settings.speaker_dev = 2;
      settings.rtp_red = true;
      settings.first_run = false;
      save_settings(db(), settings);
      return;
    }
    AccountSlots slots;
    slots[0] = testing::slot_with("new1:5060", "201", "pw1", "60", true, true);
    slots[1] = testing::slot_with("new2:5060", "202", "pw2", "120", true, false);
    save_accounts(db(), slots);
  }

  std::vector<std::string> rows(Table table) { return table_rows(db(), table_name(table)); }
  std::string db_path() const { return dir_.dir_with_separator() + "TVXcfgV2.dat"; }
};

TEST_F(Rewrites, StoreTheirRowsInPlaceOfTheOldOnes) {
  for (Table table : {Table::System, Table::Account}) {
    SCOPED_TRACE(table_name(table));
    rewrite(table);
    EXPECT_EQ(rows(table), kNewRows[static_cast<int>(table)]);
  }
}

// Tables changed by hand so that an insert fails after the delete has succeeded.
struct FailingInsert {
  const char* name;
  Table table;
  const char* damage;
  const char* logged;  // the failed statement's line
};

void PrintTo(const FailingInsert& c, std::ostream* os) { *os << c.name; }

const FailingInsert kFailingInserts[] = {
    {"settings_insert_refused", Table::System,
     "create trigger refuse before insert on system begin select raise(abort, 'refused by hand'); end",
     "sql_insert_system failed: refused by hand"},
    {"settings_column_renamed", Table::System, "alter table system rename column first_run to first_start",
     "sql_insert_system failed: table system has no column named first_run"},
    {"extensions_insert_refused", Table::Account,
     "create trigger refuse before insert on account begin select raise(abort, 'refused by hand'); end",
     "sql_insert_account failed: refused by hand"},
    {"extensions_second_insert_refused", Table::Account,
     "create trigger refuse before insert on account when new.reg_user = '202' "
     "begin select raise(abort, 'refused by hand'); end",
     "sql_insert_account failed: refused by hand"},
    {"extensions_column_renamed", Table::Account, "alter table account rename column reg_pwd to password",
     "sql_insert_account failed: table account has no column named reg_pwd"},
};

class RewriteWithAFailingInsert : public Rewrites, public ::testing::WithParamInterface<FailingInsert> {};

TEST_P(RewriteWithAFailingInsert, LeavesTheRowsExactlyAsTheyWereAndSaysSo) {
  const FailingInsert& c = GetParam();
  run_sql(db(), c.damage);
  const std::vector<std::string> before = rows(c.table);
  LogCapture log;
  rewrite(c.table);
  EXPECT_EQ(rows(c.table), before);
  EXPECT_TRUE(log.has(c.logged)) << ::testing::PrintToString(log.lines());
  EXPECT_TRUE(log.has(std::string("table ") + table_name(c.table) + " left as it was"))
      << ::testing::PrintToString(log.lines());
  for (const std::string& line : log.lines()) {
    for (const char* password : {"pw1", "pw2"}) EXPECT_EQ(line.find(password), std::string::npos) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RewriteWithAFailingInsert, ::testing::ValuesIn(kFailingInserts),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// Another process (the sqlite3 program) holds the database's lock while a rewrite runs. A
// lock that outlasts the wait (but not two waits) must not let a later statement of the
// rewrite through on its own; a shorter one is waited for.
struct HeldLock {
  const char* name;
  Table table;
  int hold_ms;
  bool stored;
};

void PrintTo(const HeldLock& c, std::ostream* os) { *os << c.name; }

static_assert(kBusyTimeoutMs < 9000 && 9000 < 2 * kBusyTimeoutMs);

const HeldLock kHeldLocks[] = {
    {"settings_lock_outlasting_the_wait", Table::System, 9000, false},
    {"settings_lock_shorter_than_the_wait", Table::System, 1500, true},
    {"extensions_lock_outlasting_the_wait", Table::Account, 9000, false},
    {"extensions_lock_shorter_than_the_wait", Table::Account, 1500, true},
};

class RewriteUnderALock : public Rewrites, public ::testing::WithParamInterface<HeldLock> {};

TEST_P(RewriteUnderALock, ReplacesTheRowsOrLeavesThemNeverDoubled) {
  const HeldLock& c = GetParam();
  const std::vector<std::string> before = rows(c.table);
  LogCapture log;
  testing::DatabaseLock lock;
  ASSERT_TRUE(lock.take_for(db_path(), c.hold_ms)) << lock.describe();
  rewrite(c.table);
  lock.release();
  EXPECT_EQ(rows(c.table), c.stored ? kNewRows[static_cast<int>(c.table)] : before);
  if (!c.stored) {
    EXPECT_TRUE(log.has(std::string("rewrite of table ") + table_name(c.table) + " failed: database is locked"))
        << ::testing::PrintToString(log.lines());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RewriteUnderALock, ::testing::ValuesIn(kHeldLocks),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace tvx::app
