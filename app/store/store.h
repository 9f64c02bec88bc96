#pragma once
// The configuration database: settings, extensions and call history, each through the
// fixed statement texts of sql_text.h and the read rule of row_reader.h.
//
// Every function takes the connection it works on; the application passes
// app_state().cfg_db. All of them run on the UI thread (see app_state.h).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/store/app_state.h"
#include "app/store/fixed_text.h"

struct sqlite3;

namespace tvx::app {

inline constexpr char kConfigDbName[] = "TVXcfgV2.dat";

// The database file in the program directory (app_dir ends in a separator).
std::string config_db_path(const std::string& app_dir);

// Opens app_dir + "TVXcfgV2.dat" into db. False, with the connection closed, when it
// cannot be opened or does not hold readable tables system, account and history: a missing
// file (never created here), an empty, cut or overwritten one, or one locked beyond the
// busy timeout ("Missing config data!" is the caller's to show).
bool open_config_db(Database& db, const std::string& app_dir);

// Reads the first row of table system into settings, then gives each of the first four
// settings that is 0 its default. A table without a row leaves the other five as they
// were. False when the table could not be read: the settings then must not be saved over
// the stored ones.
bool load_settings(sqlite3* db, Settings& settings);

// Replaces the contents of table system with one row holding settings, in one
// transaction: when any step fails, the stored row stays exactly as it was.
void save_settings(sqlite3* db, const Settings& settings);

// Reads up to three rows of table account; row k fills slot k (reg_user into both reg_user
// and label_user). after_row(k) runs once slot k holds its row. Slots without a row are not
// touched. Returns the number of rows read.
int load_accounts(sqlite3* db, AccountSlots& slots, const std::function<void(int slot)>& after_row = {});

// Rewrites table account: every row deleted, then one row per slot with a server, in slot
// order, in one transaction: when any step fails, the stored rows stay exactly as they were.
void save_accounts(sqlite3* db, const AccountSlots& slots);

// Call directions and answer codes of table history.
constexpr int kHistoryOutgoing = 1;
constexpr int kHistoryIncoming = 2;
constexpr int kAnsweredNone = 0;
constexpr int kAnsweredEstablished = 1;
constexpr int kAnsweredRinging = 2;
constexpr int kAnsweredEarlyMedia = 3;

// Inserts a history row for a dialled (kHistoryOutgoing) or arriving (kHistoryIncoming)
// call and returns its id, the connection's last-insert row id. No id when the insert was
// refused or failed, or when the id does not fit 32 bits, so a later update can never
// touch another call's row.
std::optional<int32_t> insert_history(sqlite3* db, int direction, std::string_view number);

// Sets the answer code (1, 2 or 3) of a history row; other codes change nothing.
void set_history_answered(sqlite3* db, int32_t row_id, int answered);

// Stores how many seconds the call was established in the call's row. A length that cannot
// be stored (the call has no row, or the update fails) is logged as lost.
void set_history_length(sqlite3* db, std::optional<int32_t> row_id, int32_t seconds);

// The values of one history row as the history list shows them. One instance lives through
// a whole read, so a column the result lacks keeps what the previous row gave it.
struct HistoryRow {
  FixedText<64> number;
  int32_t type = 0;
  int32_t id = 0;
  uint8_t answered = 0;
  FixedText<32> time;
  FixedText<16> duration;  // format_duration of the stored length
};

// Which rows a history select or delete covers: direction 2 with an answer code, direction
// 1, or (any other direction) every row.
struct HistoryFilter {
  int type = 0;
  int answered = 0;
};

// Reads the rows of the filter in table order, calling on_row for each. Returns the count.
int read_history(sqlite3* db, HistoryFilter filter, const std::function<void(const HistoryRow&)>& on_row);

// Deletes the rows of the filter.
void delete_history(sqlite3* db, HistoryFilter filter);

}  // namespace tvx::app
