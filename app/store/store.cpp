/*
 * Stores the softphone's settings, extensions and call history in the configuration database.
 * Every write is composed by compose_statement and run by exec_statement, mostly through
 * run_write. Every read goes through read_rows, whose column callbacks write straight into the
 * caller's structures. open_config_db refuses a missing file and checks the three tables.
 * Whole-table saves compose all their rows first, then delete and reinsert inside a TableRewrite,
 * and commit only when every step succeeded.
 */
#include "app/store/store.h"

#include <array>
#include <limits>
#include <span>
#include <vector>
#include <sqlite3.h>

#include "app/store/duration.h"
#include "app/store/row_reader.h"
#include "app/store/sql_text.h"
#include "app/store/statement.h"
#include "app/store/table_rewrite.h"
#include "stack/base/log.h"

namespace tvx::app {
namespace {

// Composes and runs a write; false when it was refused or failed (each is logged).
template <typename... Args>
bool run_write(sqlite3* db, const char* label, const char* format, Args... args) {
  // A refused compose short-circuits, so exec_statement is never reached and only the refusal is
  // logged.
  const auto statement = compose_statement(label, format, args...);
  return statement && exec_statement(db, label, *statement);
}

template <typename Integer>
void default_when_zero(Integer& value, Integer fallback) {
  if (value == 0) value = fallback;
}

// The three forms of a history select or delete: direction 2 with an answer code,
// direction 1, or every row.
std::optional<std::string> compose_history(const char* label, const char* all, const char* by_type,
                                           const char* by_type_answered, HistoryFilter filter) {
  // Incoming history filters by direction and answer code, outgoing by direction alone; any other
  // type value covers every row.
  if (filter.type == kHistoryIncoming) return compose_statement(label, by_type_answered, filter.type, filter.answered);
  if (filter.type == kHistoryOutgoing) return compose_statement(label, by_type, filter.type);
  return compose_statement(label, all);
}

// True when the table's first row (or its lack of rows) reads without an error. Waits for
// another process's lock up to the busy timeout.
bool table_readable(sqlite3* db, const char* table) {
  const std::string select = std::string("select * from ") + table + " limit 1";
  // The select text also serves as the log label. With no known columns, only whether the read
  // reaches its end counts.
  return read_rows(db, select.c_str(), select, {}).has_value();
}

}  // namespace

std::string config_db_path(const std::string& app_dir) { return app_dir + kConfigDbName; }

bool open_config_db(Database& db, const std::string& app_dir) {
  const std::string path = config_db_path(app_dir);
  // Missing::Fail makes an absent database file an error here instead of creating an empty one.
  if (!db.open(path, Database::Missing::Fail)) {
    base::log::write(1, kStoreSender, "%s cannot be opened", path.c_str());
    return false;
  }
  for (const char* table : {"system", "account", "history"}) {
    if (!table_readable(db.get(), table)) {
      base::log::write(1, kStoreSender, "%s has no readable table %s", path.c_str(), table);
      // The first unreadable table closes the connection, so is_open reports the failure to later
      // callers.
      db.close();
      return false;
    }
  }
  return true;
}

bool load_settings(sqlite3* db, Settings& settings) {
  const std::array known{
      number_column("local_sip_port", settings.local_sip_port),
      number_column("local_rtp_port_start", settings.local_rtp_port_start),
      number_column("snd_tx_level", settings.snd_tx_level),
      number_column("snd_rx_level", settings.snd_rx_level),
      number_column("log_level", settings.log_level),
      number_column("microphone_dev", settings.microphone_dev),
      number_column("speaker_dev", settings.speaker_dev),
      flag_column("rtp_red", settings.rtp_red),
      flag_column("first_run", settings.first_run),
  };
  // Because of limit 1, at most one row lands in settings; with no row, the settings keep what
  // they held.
  const bool read = read_rows(db, "sql_select_system", sql::sql_select_system, known).has_value();
  // These defaults apply even when the read failed. Settings still at 0 become port 8060, RTP
  // start 20000 and both levels 30, so a stored 0 can never be kept.
  default_when_zero(settings.local_sip_port, kDefaultSipPort);
  default_when_zero(settings.local_rtp_port_start, kDefaultRtpPortStart);
  default_when_zero(settings.snd_tx_level, kDefaultSoundLevel);
  default_when_zero(settings.snd_rx_level, kDefaultSoundLevel);
  return read;
}

void save_settings(sqlite3* db, const Settings& settings) {
  // The insert is composed first: when it is refused, the stored row stays.
  const auto insert = compose_statement(
      "sql_insert_system", sql::sql_insert_system, int{settings.local_sip_port}, int{settings.local_rtp_port_start},
      int{settings.snd_tx_level}, int{settings.snd_rx_level}, int{settings.log_level}, int{settings.microphone_dev},
      int{settings.speaker_dev}, int{settings.rtp_red}, int{settings.first_run});
  if (!insert) return;
  // The delete and the insert run only once the rewrite has begun, and commit is reached only when
  // both succeed.
  TableRewrite rewrite(db, "system");
  if (rewrite.begun() && run_write(db, "sql_delete_system", sql::sql_delete_system) &&
      exec_statement(db, "sql_insert_system", *insert)) {
    rewrite.commit();
  }
}

int load_accounts(sqlite3* db, AccountSlots& slots, const std::function<void(int slot)>& after_row) {
  const auto select = compose_statement("sql_select_accounts", sql::sql_select_accounts, kAccountSlotCount);
  if (!select) return 0;
  // Row k fills slot k; the columns write straight into the slot of the current row.
  std::size_t row = 0;
  // into_slot turns a field setter into a column callback aimed at slots[row]. Only the after-row
  // callback advances row, so all the columns of one row land in the same slot.
  auto into_slot = [&](auto field) {
    return [&slots, &row, field](const char* text) {
      if (row < slots.size()) field(slots[row], text);
    };
  };
  // Any non-zero decimal value sets the flag, so "2" or " 1" reads as true and "yes" reads as
  // false.
  auto flag = [](bool AccountSlot::*member) {
    return [member](AccountSlot& slot, const char* text) { slot.*member = decimal_value(text) != 0; };
  };
  const std::array known{
      KnownColumn{"reg_srv", into_slot([](AccountSlot& slot, const char* text) { slot.reg_srv = text; })},
      KnownColumn{"reg_user", into_slot([](AccountSlot& slot, const char* text) {
                    slot.reg_user = text;
                    slot.label_user = text;
                  })},
      KnownColumn{"reg_pwd", into_slot([](AccountSlot& slot, const char* text) { slot.reg_pwd = text; })},
      KnownColumn{"reg_timeout", into_slot([](AccountSlot& slot, const char* text) { slot.reg_timeout = text; })},
      KnownColumn{"is_enable", into_slot(flag(&AccountSlot::is_enable))},
      KnownColumn{"is_default", into_slot(flag(&AccountSlot::is_default))},
  };
  // after_row gets each row's slot index, 0 to 2. Slots past the rows read keep what they held. A
  // read that fails partway returns 0, although earlier slots are already filled.
  return read_rows(db, "sql_select_accounts", *select, known, [&] {
           if (row < slots.size() && after_row) after_row(static_cast<int>(row));
           ++row;
         }).value_or(0);
}

// Every value of an extension row at its longest, each character a quote that the
// composing doubles, still makes a statement that is run whole.
static_assert(sizeof(sql::sql_insert_account) - 1 +
                  2 * (decltype(AccountSlot::reg_srv)::kMaxLength + decltype(AccountSlot::reg_user)::kMaxLength +
                       decltype(AccountSlot::reg_pwd)::kMaxLength + decltype(AccountSlot::reg_timeout)::kMaxLength) <=
              kMaxStatementLength);

void save_accounts(sqlite3* db, const AccountSlots& slots) {
  // Every row is composed before anything is deleted: when one is refused, the stored
  // extensions stay as they are rather than losing one of them.
  std::vector<std::string> inserts;
  for (const AccountSlot& slot : slots) {
    // Empty slots are skipped, so the stored rows are packed: saving slots A, empty, C reloads
    // them into slots 0 and 1.
    if (slot.reg_srv.empty()) continue;
    auto insert = compose_statement("sql_insert_account", sql::sql_insert_account, slot.reg_srv.c_str(),
                                    slot.reg_user.c_str(), slot.reg_pwd.c_str(), slot.reg_timeout.c_str(),
                                    int{slot.is_enable}, int{slot.is_default});
    if (!insert) return;
    inserts.push_back(std::move(*insert));
  }
  TableRewrite rewrite(db, "account");
  // A failed begin, delete or insert returns before commit is reached.
  if (!rewrite.begun() || !run_write(db, "sql_delete_accounts", sql::sql_delete_accounts)) return;
  for (const std::string& insert : inserts) {
    if (!exec_statement(db, "sql_insert_account", insert)) return;
  }
  rewrite.commit();
}

std::optional<int32_t> insert_history(sqlite3* db, int direction, std::string_view number) {
  // Any direction other than outgoing uses the incoming text; the direction itself is stored as
  // given.
  const bool outgoing = direction == kHistoryOutgoing;
  const char* label = outgoing ? "sql_insert_history_out" : "sql_insert_history_in";
  if (!run_write(db, label, outgoing ? sql::sql_insert_history_out : sql::sql_insert_history_in,
                 std::string(number).c_str(), direction)) {
    return std::nullopt;
  }
  // An id that does not fit the 32-bit cell would name another row once cut down.
  const sqlite3_int64 row_id = sqlite3_last_insert_rowid(db);
  // SQLite reports 0 when the connection has made no insert, so a result below 1 also gives no id.
  if (row_id < 1 || row_id > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(row_id);
}

void set_history_answered(sqlite3* db, int32_t row_id, int answered) {
  const char* format = nullptr;
  // Only the three known codes write; any other value returns without touching the row and without
  // logging.
  switch (answered) {
    case kAnsweredEarlyMedia: format = sql::sql_set_answered_early_media; break;
    case kAnsweredRinging: format = sql::sql_set_answered_ringing; break;
    case kAnsweredEstablished: format = sql::sql_set_answered_established; break;
    default: return;
  }
  // The result is not checked here; a failure has already been logged inside run_write.
  run_write(db, "sql_set_answered", format, int{row_id});
}

void set_history_length(sqlite3* db, std::optional<int32_t> row_id, int32_t seconds) {
  if (!row_id) {
    base::log::write(1, kStoreSender, "call length of %d s lost: the call has no history row", int{seconds});
    return;
  }
  if (!run_write(db, "sql_set_length", sql::sql_set_length, int{seconds}, int{*row_id})) {
    base::log::write(1, kStoreSender, "call length of %d s lost: history row %d not updated", int{seconds},
                     int{*row_id});
  }
}

// One row buffer is reused for every result row. A column missing from a row therefore leaves the
// previous row's value, which on_row then sees.
int read_history(sqlite3* db, HistoryFilter filter, const std::function<void(const HistoryRow&)>& on_row) {
  const auto select = compose_history("sql_select_history", sql::sql_select_history_all, sql::sql_select_history_type,
                                      sql::sql_select_history_type_answered, filter);
  if (!select) return 0;
  HistoryRow row;
  const std::array known{
      text_column("number", row.number),
      number_column("type", row.type),
      number_column("id", row.id),
      number_column("answered", row.answered),
      text_column("time", row.time),
      KnownColumn{"length",
                  [&row](const char* text) {
                    // The stored length in seconds becomes hh:mm:ss text, cut to the duration
                    // field's width; 3725 gives 01:02:05.
                    format_duration(decimal_value(text), std::span<char>(row.duration.data(), row.duration.kWidth));
                  }},
  };
  // Returns the number of rows read, or 0 when the select was refused or failed partway, in which
  // case on_row may already have run for earlier rows.
  return read_rows(db, "sql_select_history", *select, known, [&] {
           if (on_row) on_row(row);
         }).value_or(0);
}

void delete_history(sqlite3* db, HistoryFilter filter) {
  const auto statement = compose_history("sql_delete_history", sql::sql_delete_history_all,
                                         sql::sql_delete_history_type, sql::sql_delete_history_type_answered, filter);
  // A refused or failed delete is logged by the helpers and otherwise ignored; the caller gets no
  // result.
  if (statement) exec_statement(db, "sql_delete_history", *statement);
}

}  // namespace tvx::app
