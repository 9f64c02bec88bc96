// Settings and extensions through real database files.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <tuple>
#include <vector>

#include "app/store/store.h"
#include "tests/store/temp_db.h"

namespace tvx::app {

// Compares every field through one std::tie, so a field left out of the tie is never checked by
// any EXPECT_EQ on Settings; being in tvx::app lets argument-dependent lookup find it from the
// tests.
bool operator==(const Settings& a, const Settings& b) {
  auto tie = [](const Settings& s) {
    return std::tie(s.local_sip_port, s.local_rtp_port_start, s.snd_tx_level, s.snd_rx_level, s.log_level,
                    s.microphone_dev, s.speaker_dev, s.rtp_red, s.first_run);
  };
  return tie(a) == tie(b);
}

// Gives googletest a readable form for failed Settings comparisons; the int{} casts print the
// level fields as numbers rather than as characters.
void PrintTo(const Settings& s, std::ostream* os) {
  *os << "{sip " << s.local_sip_port << ", rtp " << s.local_rtp_port_start << ", tx " << int{s.snd_tx_level}
      << ", rx " << int{s.snd_rx_level} << ", log " << int{s.log_level} << ", mic " << s.microphone_dev << ", spk "
      << s.speaker_dev << ", red " << s.rtp_red << ", first " << s.first_run << "}";
}

namespace {

using testing::column_texts;
using testing::run_sql;
using testing::TempDbTest;

// The nine columns use no declared types, so whatever is inserted keeps its own type (text,
// integer or NULL) when the loader reads it.
constexpr char kSystemTable[] =
    "create table system(local_sip_port, local_rtp_port_start, snd_tx_level, snd_rx_level, log_level, "
    "microphone_dev, speaker_dev, rtp_red, first_run)";

std::string system_row(const std::string& values) {
  return "insert into system values(" + values + ")";
}

// The values load_settings is expected to put in place of a zero port or level; every other field
// keeps what default construction gives it.
Settings defaults_only() {
  Settings s;
  s.local_sip_port = 8060;
  s.local_rtp_port_start = 20000;
  s.snd_tx_level = 30;
  s.snd_rx_level = 30;
  return s;
}

// Takes a plain function pointer, which a captureless lambda converts to, so each case can state
// only the fields that differ from defaults_only().
Settings with(void (*change)(Settings&)) {
  Settings s = defaults_only();
  change(s);
  return s;
}

struct SettingsCase {
  const char* name;
  std::vector<std::string> setup;  // SQL run before loading
  // Lets a case show that fields with no column in the table keep the value they had before
  // loading.
  Settings before;                 // the settings' values when loading starts
  Settings expected;
};

// Used for the test name in failure output, so only the case's name is printed.
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class LoadSettings : public TempDbTest, public ::testing::WithParamInterface<SettingsCase> {};

// Each case builds its own table in a fresh temporary file, so no case sees another's rows.
TEST_P(LoadSettings, ReadsTheFirstRowThenAppliesDefaults) {
  for (const std::string& sql : GetParam().setup) run_sql(db(), sql);
  Settings settings = GetParam().before;
  load_settings(db(), settings);
  EXPECT_EQ(settings, GetParam().expected);
}

// Worked numbers: '300' in an 8-bit level gives 300 - 256 = 44; a port of '65536' becomes 0 and so
// the default 8060, while '65537' gives 1; '-1' wraps to 65535 and 255; in the text-to-number
// case, ' \t+5071x' gives 5071, '  -0' gives 0 and so the default 30, '7.9' gives 7, '3e2' gives
// 3, '- 4' gives 0, '' clears the flag; '99999999999' holds at INT_MAX.
const SettingsCase kSettingsCases[] = {
    {"NoTable", {}, {}, defaults_only()},
    {"EmptyTable", {kSystemTable}, {}, defaults_only()},
    {"ZerosTakeDefaults", {kSystemTable, system_row("'0','0','0','0','0','0','0','0','0'")}, {}, defaults_only()},
    {"AllValues",
     {kSystemTable, system_row("'5070','30000','55','66','4','2','3','1','1'")},
     {},
     {5070, 30000, 55, 66, 4, 2, 3, true, true}},
    {"LevelTruncatedTo8Bits",
     {kSystemTable, system_row("'8060','20000','30','300','300','0','0','0','0'")},
     {},
     with([](Settings& s) { s.snd_rx_level = 44; s.log_level = 44; })},
    {"PortTruncatedToZeroTakesDefault",
     {kSystemTable, system_row("'65536','65537','30','30','0','0','0','0','0'")},
     {},
     with([](Settings& s) { s.local_rtp_port_start = 1; })},
    {"NegativeWrapsIntoUnsigned",
     {kSystemTable, system_row("'-1','20000','-1','30','-1','0','0','0','0'")},
     {},
     with([](Settings& s) { s.local_sip_port = 65535; s.snd_tx_level = 255; s.log_level = 255; })},
    {"FlagsFromTwoAndMinusOne",
     {kSystemTable, system_row("'0','0','0','0','0','0','0','2','-1'")},
     {},
     with([](Settings& s) { s.rtp_red = true; s.first_run = true; })},
    {"FlagFromWordIsClear",
     {kSystemTable, system_row("'0','0','0','0','0','0','0','yes','0x1'")},
     {},
     defaults_only()},
    {"DecimalConversionLikeAtoi",
     {kSystemTable, system_row("' \t+5071x', '20001 ', '  -0', '7.9', '3e2', ' -3abc', '- 4', ' 1', ''")},
     {},
     with([](Settings& s) { s.local_sip_port = 5071; s.local_rtp_port_start = 20001; s.snd_rx_level = 7;
                            s.log_level = 3; s.microphone_dev = -3; s.rtp_red = true; })},
    {"BeyondThirtyTwoBitsStaysAtTheLimit",
     {kSystemTable, system_row("'0','0','0','0','0','99999999999','-99999999999','0','0'")},
     {},
     with([](Settings& s) { s.microphone_dev = INT_MAX; s.speaker_dev = INT_MIN; })},
    {"StoredAsIntegersReadAsText",
     {kSystemTable, "insert into system values(5070, 30000, 10, 20, 3, -1, -1, 1, 0)"},
     {},
     {5070, 30000, 10, 20, 3, -1, -1, true, false}},
    {"NullReadsAsZero",
     {kSystemTable, system_row("NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL")},
     {},
     defaults_only()},
    {"OnlyTheFirstOfTwoRows",
     {kSystemTable, system_row("'5001','0','0','0','0','0','0','0','1'"),
      system_row("'5002','0','50','50','5','1','1','1','0'")},
     {},
     with([](Settings& s) { s.local_sip_port = 5001; s.first_run = true; })},
    {"MissingColumnsKeepTheirValues",
     {"create table system(snd_tx_level, log_level)", "insert into system values('40','3')"},
     {0, 0, 0, 0, 0, 7, 8, true, false},
     {8060, 20000, 40, 30, 3, 7, 8, true, false}},
    {"NamesDifferingInCaseOrLengthAreNotTaken",
     {"create table system(Local_Sip_Port, local_sip_portx, local_sip, LOG_LEVEL, log_level_, rtp_red)",
      "insert into system values('5001','5002','5003','3','4','1')"},
     {},
     with([](Settings& s) { s.rtp_red = true; })},
    {"UnknownColumnsAreSkipped",
     {"create table system(comment, snd_rx_level, extra)", "insert into system values('x','12','y')"},
     {},
     with([](Settings& s) { s.snd_rx_level = 12; })},
};

// The fourth argument names each instance after its case, which googletest needs as a valid
// identifier.
INSTANTIATE_TEST_SUITE_P(Cases, LoadSettings, ::testing::ValuesIn(kSettingsCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

class SaveSettings : public TempDbTest {};

TEST_F(SaveSettings, ReplacesEveryRowWithOne) {
  // Two rows are inserted so the test can show that saving leaves exactly one.
  run_sql(db(), kSystemTable);
  run_sql(db(), system_row("'5001','0','0','0','0','0','0','0','1'"));
  run_sql(db(), system_row("'5002','0','0','0','0','0','0','0','1'"));
  Settings settings;
  // Only the first row is read: sip 5001, and the zero port and levels become 20000, 30 and 30.
  load_settings(db(), settings);
  settings.first_run = false;
  settings.microphone_dev = -1;
  save_settings(db(), settings);

  EXPECT_EQ(column_texts(db(), "select count(*) from system"), std::vector<std::string>{"1"});
  // The expected text is the loaded values with the two changes made above, so the defaults
  // applied on load are written out as stored values.
  EXPECT_EQ(column_texts(db(), "select local_sip_port || ',' || local_rtp_port_start || ',' || snd_tx_level || ','"
                               " || snd_rx_level || ',' || log_level || ',' || microphone_dev || ',' || speaker_dev"
                               " || ',' || rtp_red || ',' || first_run from system"),
            std::vector<std::string>{"5001,20000,30,30,0,-1,0,0,0"});
  Settings reloaded;
  load_settings(db(), reloaded);
  // A reload equal to what was saved shows the round trip loses nothing.
  EXPECT_EQ(reloaded, settings);
}

TEST_F(SaveSettings, WithoutTheTableNothingIsStoredAndNothingBreaks) {
  // No system table exists here, so the save has nowhere to write; the load that follows still
  // yields the defaults.
  save_settings(db(), defaults_only());
  Settings settings;
  load_settings(db(), settings);
  EXPECT_EQ(settings, defaults_only());
}

// ---- extensions ----

constexpr char kAccountTable[] =
    "create table account(reg_srv, reg_user, reg_pwd, reg_timeout, is_enable integer, is_default integer)";

// Values are pasted between single quotes unescaped, so callers here pass no quotes; quoted values
// go through save_accounts instead.
std::string account_row(const std::string& srv, const std::string& user, const std::string& pwd = "pw",
                        const std::string& timeout = "300", const std::string& enable = "1",
                        const std::string& is_default = "0") {
  return "insert into account values('" + srv + "','" + user + "','" + pwd + "','" + timeout + "','" + enable +
         "','" + is_default + "')";
}

class Accounts : public TempDbTest {
 protected:
  // The state of a slot no row has filled: acc_id -1, every text empty and every flag false.
  void expect_empty(const AccountSlot& slot) {
    EXPECT_EQ(slot.acc_id, -1);
    EXPECT_TRUE(slot.reg_srv.empty());
    EXPECT_TRUE(slot.reg_user.empty());
    EXPECT_TRUE(slot.label_user.empty());
    EXPECT_TRUE(slot.reg_pwd.empty());
    EXPECT_TRUE(slot.reg_timeout.empty());
    EXPECT_TRUE(slot.status.empty());
    EXPECT_FALSE(slot.is_enable || slot.is_default || slot.online);
  }

  // Three slots, as the loops over slots.size() and the 3-of-5 load below rely on.
  AccountSlots slots;
};

TEST_F(Accounts, FiveRowsFillOnlyThreeSlotsInRowOrder) {
  run_sql(db(), kAccountTable);
  for (int i = 1; i <= 5; ++i) run_sql(db(), account_row("10.0.0." + std::to_string(i) + ":5060", "10" + std::to_string(i)));
  std::vector<int> reported;
  // The callback receives each filled slot's index, and the return is the count of filled slots;
  // rows beyond the third are ignored.
  EXPECT_EQ(load_accounts(db(), slots, [&](int k) { reported.push_back(k); }), 3);
  EXPECT_EQ(reported, (std::vector<int>{0, 1, 2}));
  for (int k = 0; k < 3; ++k) {
    const AccountSlot& slot = slots[static_cast<std::size_t>(k)];
    EXPECT_EQ(slot.reg_srv, "10.0.0." + std::to_string(k + 1) + ":5060");
    EXPECT_EQ(slot.reg_user, "10" + std::to_string(k + 1));
    // With no label column, label_user is expected to copy reg_user.
    EXPECT_EQ(slot.label_user, slot.reg_user.view());
    EXPECT_EQ(slot.reg_pwd, "pw");
    EXPECT_EQ(slot.reg_timeout, "300");
    EXPECT_TRUE(slot.is_enable);
    EXPECT_FALSE(slot.is_default);
    EXPECT_EQ(slot.acc_id, -1);  // loading never touches the stack's fields
  }

  // The next rewrite keeps only the slots that have a server, in slot order.
  slots[1].clear();
  // Clearing slot 1 empties its server, so the save writes only the rows for slots 0 and 2.
  save_accounts(db(), slots);
  EXPECT_EQ(column_texts(db(), "select reg_srv from account"),
            (std::vector<std::string>{"10.0.0.1:5060", "10.0.0.3:5060"}));
}

TEST_F(Accounts, SlotsWithoutARowStayEmpty) {
  run_sql(db(), kAccountTable);
  run_sql(db(), account_row("pbx:5060", "201"));
  EXPECT_EQ(load_accounts(db(), slots), 1);
  EXPECT_EQ(slots[0].reg_user, "201");
  expect_empty(slots[1]);
  expect_empty(slots[2]);
}

TEST_F(Accounts, TextsAreCutToTheirWidths) {
  run_sql(db(), kAccountTable);
  // Each length is above its field's limit, so the cuts to 127, 63 and 63 characters, and 7 for
  // the timeout, can be seen.
  const std::string server(200, 's');
  const std::string user(100, 'u');
  const std::string password(80, 'p');
  run_sql(db(), account_row(server, user, password, "123456789"));
  load_accounts(db(), slots);
  EXPECT_EQ(slots[0].reg_srv, server.substr(0, 127));
  EXPECT_EQ(slots[0].reg_user, user.substr(0, 63));
  EXPECT_EQ(slots[0].label_user, user.substr(0, 63));
  EXPECT_EQ(slots[0].reg_pwd, password.substr(0, 63));
  EXPECT_EQ(slots[0].reg_timeout, "1234567");
}

TEST_F(Accounts, FlagsFollowTheDecimalValue) {
  struct FlagCase {
    const char* stored;
    bool expected;
  };
  // Follows the settings rule: any non-zero decimal value sets the flag, and words or empty text
  // give 0.
  const FlagCase cases[] = {{"1", true}, {"2", true}, {"-1", true}, {"0", false}, {"yes", false}, {"", false}};
  run_sql(db(), "create table account(reg_srv, is_enable, is_default)");
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.stored);
    // The same table is reused, so it is emptied first to keep the one row in slot 0.
    run_sql(db(), "delete from account");
    run_sql(db(), std::string("insert into account values('pbx', '") + c.stored + "', '" + c.stored + "')");
    AccountSlots fresh;
    load_accounts(db(), fresh);
    EXPECT_EQ(fresh[0].is_enable, c.expected);
    EXPECT_EQ(fresh[0].is_default, c.expected);
  }
}

TEST_F(Accounts, NamesDifferingInCaseOrLengthAreNotTaken) {
  // Only reg_srv matches exactly; REG_USER and Reg_pwd differ in case, reg_username and reg_pwd2
  // in length, so those fields stay empty.
  run_sql(db(), "create table account(reg_srv, REG_USER, reg_username, Reg_pwd, reg_pwd2)");
  run_sql(db(), "insert into account values('pbx:5060', '201', '202', 'a', 'b')");
  load_accounts(db(), slots);
  EXPECT_EQ(slots[0].reg_srv, "pbx:5060");
  EXPECT_TRUE(slots[0].reg_user.empty());
  EXPECT_TRUE(slots[0].label_user.empty());
  EXPECT_TRUE(slots[0].reg_pwd.empty());
}

TEST_F(Accounts, MissingColumnsAndNullsLeaveTheEmptyValue) {
  run_sql(db(), "create table account(reg_srv, reg_user, is_enable)");
  // The first row has a NULL user and flag, the second a NULL server; both still count, so load
  // returns 2.
  run_sql(db(), "insert into account values('pbx:5060', NULL, NULL)");
  run_sql(db(), "insert into account values(NULL, '301', '1')");
  EXPECT_EQ(load_accounts(db(), slots), 2);
  EXPECT_EQ(slots[0].reg_srv, "pbx:5060");
  EXPECT_TRUE(slots[0].reg_user.empty());
  EXPECT_FALSE(slots[0].is_enable);
  EXPECT_TRUE(slots[0].reg_pwd.empty());
  EXPECT_TRUE(slots[0].reg_timeout.empty());
  EXPECT_TRUE(slots[1].reg_srv.empty());
  EXPECT_EQ(slots[1].reg_user, "301");
  EXPECT_TRUE(slots[1].is_enable);
}

TEST_F(Accounts, NoTableLoadsNothing) {
  // With no account table, nothing is loaded, the count is 0 and every slot stays empty.
  EXPECT_EQ(load_accounts(db(), slots), 0);
  for (const AccountSlot& slot : slots) expect_empty(slot);
}

TEST_F(Accounts, QuotesInValuesAreStoredIntactAndAddNoSql) {
  run_sql(db(), kAccountTable);
  // The canary table survives only if the password's text is never run as SQL.
  run_sql(db(), "create table canary(x)");
  slots[0].reg_srv = "pbx'host:5060";
  slots[0].reg_user = "o'brien";
  slots[0].label_user = "o'brien";
  // Written so that, pasted into a statement unquoted, it would close the values, add a drop
  // statement and comment out the rest.
  slots[0].reg_pwd = "x', '', '', '1', '1'); drop table canary; --";
  slots[0].reg_timeout = "3'0";
  slots[0].is_enable = true;
  slots[0].is_default = true;
  // Slot 1 has no server and is skipped, so slot 2's row loads back into slot 1.
  slots[2].reg_srv = "second:5060";
  save_accounts(db(), slots);

  EXPECT_EQ(column_texts(db(), "select count(*) from canary"), std::vector<std::string>{"0"});
  AccountSlots loaded;
  EXPECT_EQ(load_accounts(db(), loaded), 2);
  EXPECT_EQ(loaded[0].reg_srv, slots[0].reg_srv.view());
  EXPECT_EQ(loaded[0].reg_user, "o'brien");
  EXPECT_EQ(loaded[0].reg_pwd, slots[0].reg_pwd.view());
  EXPECT_EQ(loaded[0].reg_timeout, "3'0");
  EXPECT_TRUE(loaded[0].is_enable && loaded[0].is_default);
  EXPECT_EQ(loaded[1].reg_srv, "second:5060");
  EXPECT_FALSE(loaded[1].is_enable || loaded[1].is_default);
}

// Every field at its longest and nothing but quotes (each doubled in the statement): all
// three rows are stored whole and read back unchanged through a new connection, as after a
// restart of the program.
TEST_F(Accounts, TheLongestQuoteFilledValuesSurviveARestart) {
  // Creates the tables from the schema file the program ships, not from the test's own table text.
  run_sql(db(), testing::file_text(TVX_DB_SCHEMA));
  for (std::size_t k = 0; k < slots.size(); ++k) {
    const char mark = static_cast<char>('1' + k);  // tells the rows apart
    AccountSlot& slot = slots[k];
    // 126 quotes plus the mark make 127 characters, the longest reg_srv keeps; the other fields
    // are likewise at 63 and 7.
    slot.reg_srv = std::string(126, '\'') + mark;
    slot.reg_user = mark + std::string(62, '\'');
    slot.label_user = slot.reg_user.view();
    slot.reg_pwd = std::string(63, '\'');
    slot.reg_timeout = std::string(3, '\'') + mark + std::string(3, '\'');
    slot.is_enable = k != 1;
    slot.is_default = k == 2;
  }
  save_accounts(db(), slots);
  // Closed before reopening, so the reload below runs on a new connection, as after a restart.
  db_.close();

  Database restarted;
  // open_config_db builds the file name from the directory, which must match the name SetUp used
  // for the file to be found.
  ASSERT_TRUE(open_config_db(restarted, dir_.dir_with_separator()));
  AccountSlots loaded;
  ASSERT_EQ(load_accounts(restarted.get(), loaded), 3);
  for (std::size_t k = 0; k < slots.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(loaded[k].reg_srv, slots[k].reg_srv.view());
    EXPECT_EQ(loaded[k].reg_user, slots[k].reg_user.view());
    EXPECT_EQ(loaded[k].label_user, slots[k].reg_user.view());
    EXPECT_EQ(loaded[k].reg_pwd, slots[k].reg_pwd.view());
    EXPECT_EQ(loaded[k].reg_timeout, slots[k].reg_timeout.view());
    EXPECT_EQ(loaded[k].is_enable, slots[k].is_enable);
    EXPECT_EQ(loaded[k].is_default, slots[k].is_default);
  }
}

TEST(FixedText, CutsToWidthLessOneAndStopsAtNul) {
  // Width 8 holds at most 7 characters: "123456789" keeps "1234567".
  FixedText<8> text;
  text = "123456789";
  EXPECT_EQ(text, "1234567");
  // The view is 5 bytes long, but copying stops at the NUL, leaving "ab".
  text = std::string_view("ab\0cd", 5);
  EXPECT_EQ(text, "ab");
  text.clear();
  EXPECT_TRUE(text.empty());
}

TEST(ConfigDb, PathIsTheProgramDirectoryAndTheFileName) {
  // Plain concatenation: the directory has to end with its separator.
  EXPECT_EQ(config_db_path("/opt/tarnvox/"), "/opt/tarnvox/TVXcfgV2.dat");
}

TEST(ConfigDb, OpeningFailsInADirectoryThatDoesNotExist) {
  Database db;
  // Fails because the parent directory is missing, and leaves the Database closed.
  EXPECT_FALSE(open_config_db(db, "/nonexistent-tvx-dir/sub/"));
  EXPECT_FALSE(db.is_open());
}

TEST(ConfigDb, OpensSerialized) {
  testing::TempDir dir;
  {
    Database delivered;
    ASSERT_TRUE(delivered.open(config_db_path(dir.dir_with_separator())));
    run_sql(delivered.get(), testing::file_text(TVX_DB_SCHEMA));
  }
  Database db;
  ASSERT_TRUE(open_config_db(db, dir.dir_with_separator()));
  // A non-zero result means the SQLite library was built thread-safe, which serialized mode needs.
  EXPECT_NE(sqlite3_threadsafe(), 0);
  // A serialized connection has a mutex of its own.
  EXPECT_NE(sqlite3_db_mutex(db.get()), nullptr);
}

TEST(AppState, StartsWithNoHandlesAndEmptySlots) {
  // Checks the default-constructed state: every handle and index is -1 or null, and the config
  // database is closed until opened.
  const AppState state;
  EXPECT_EQ(state.settings, Settings{});
  EXPECT_EQ(state.default_slot, -1);
  EXPECT_EQ(state.current_call, -1);
  EXPECT_EQ(state.ring_player, -1);
  EXPECT_EQ(state.call_seconds, 0);
  EXPECT_EQ(state.key_tone_port, nullptr);
  EXPECT_EQ(state.key_tone_slot, -1);
  EXPECT_FALSE(state.cfg_db.is_open());
  for (const AccountSlot& slot : state.account_slots) {
    EXPECT_EQ(slot.acc_id, -1);
    EXPECT_TRUE(slot.reg_srv.empty() && slot.status.empty());
  }
}

}  // namespace
}  // namespace tvx::app
