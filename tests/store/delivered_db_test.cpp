// The delivered database: its schema and first rows, and the build step that makes it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app/store/store.h"
#include "tests/store/temp_db.h"

namespace tvx::app {
namespace {

using testing::column_texts;
using testing::run_sql;

// Reads the whole file into a string. A missing or unreadable file gives an empty string, which
// SetUp asserts against so that an empty schema is never run.
std::string read_file(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each test starts from a temporary database loaded with the delivered schema file, so the checks
// are on what that file declares and inserts.
class DeliveredSchema : public testing::TempDbTest {
 protected:
  void SetUp() override {
    TempDbTest::SetUp();
    const std::string schema = read_file(TVX_DB_SCHEMA);
    ASSERT_FALSE(schema.empty());
    run_sql(db(), schema);
  }
};

// The schema's single system row gives these first-start values. No account or history rows ship,
// so both loads count zero; read_history is called with no callback just to count.
TEST_F(DeliveredSchema, FirstStartSettings) {
  Settings settings;
  load_settings(db(), settings);
  EXPECT_EQ(settings.local_sip_port, 8060);
  EXPECT_EQ(settings.local_rtp_port_start, 20000);
  EXPECT_EQ(settings.snd_tx_level, 30);
  EXPECT_EQ(settings.snd_rx_level, 30);
  EXPECT_EQ(settings.log_level, 4);
  EXPECT_EQ(settings.microphone_dev, -1);
  EXPECT_EQ(settings.speaker_dev, -1);
  EXPECT_FALSE(settings.rtp_red);
  EXPECT_TRUE(settings.first_run);

  AccountSlots slots;
  EXPECT_EQ(load_accounts(db(), slots), 0);
  EXPECT_EQ(read_history(db(), {}, {}), 0);
}

// Runs each kind of store call against the delivered columns: an account write, a history row
// updated by its id, and a settings rewrite. The 61 seconds read back as 00:01:01.
TEST_F(DeliveredSchema, HoldsEveryStatementTheSoftphoneIssues) {
  AccountSlots slots;
  slots[0].reg_srv = "pbx:5060";
  slots[0].reg_user = "201";
  slots[0].is_enable = true;
  save_accounts(db(), slots);
  AccountSlots loaded;
  EXPECT_EQ(load_accounts(db(), loaded), 1);
  EXPECT_EQ(loaded[0].reg_user, "201");

  const std::optional<int32_t> id = insert_history(db(), kHistoryIncoming, "201");
  ASSERT_TRUE(id.has_value());
  set_history_answered(db(), *id, kAnsweredEstablished);
  set_history_length(db(), *id, 61);
  std::vector<std::string> durations;
  read_history(db(), {kHistoryIncoming, kAnsweredEstablished},
               [&](const HistoryRow& row) { durations.emplace_back(row.duration.view()); });
  EXPECT_EQ(durations, std::vector<std::string>{"00:01:01"});

  Settings settings;
  load_settings(db(), settings);
  settings.first_run = false;
  save_settings(db(), settings);
  EXPECT_EQ(column_texts(db(), "select first_run from system"), std::vector<std::string>{"0"});
}

// Runs the build step that creates the database file when it is missing.
int run_create_script(const std::string& database) {
  // Every path is wrapped in single quotes so that spaces survive the shell, and the script's
  // output is discarded; std::system hands back the shell's status, 0 on success.
  const std::string command = std::string("'") + TVX_CMAKE + "' -DSQLITE3='" + TVX_SQLITE3 + "' -DSCHEMA='" +
                              TVX_DB_SCHEMA + "' -DDATABASE='" + database + "' -P '" + TVX_DB_SCRIPT +
                              "' > /dev/null";
  return std::system(command.c_str());
}

TEST(DeliveredDatabaseBuildStep, CreatesAMissingFileAndNeverOverwritesIt) {
  testing::TempDir dir;
  const std::string path = (dir.path() / "app" / "TVXcfgV2.dat").string();
  // Umask 022 would leave a new file at 0644, so finding 0600 afterwards shows that the script
  // narrows the permissions itself. The old umask is put back at once, before any assertion can
  // return.
  const mode_t previous_umask = ::umask(022);  // the usual one, under which files are 0644
  const int created = run_create_script(path);
  ::umask(previous_umask);
  ASSERT_EQ(created, 0);
  // It will hold the extensions' passwords in the clear: the owner's file alone.
  EXPECT_EQ(std::filesystem::status(path).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  {
    // This scope closes the first connection before the script runs again on the same file.
    Database db;
    ASSERT_TRUE(db.open(path));
    EXPECT_EQ(column_texts(db.get(), "select first_run from system"), std::vector<std::string>{"1"});
    run_sql(db.get(), "update system set first_run = 0");
    run_sql(db.get(), "insert into history(number, time, type, length, answered) values('1', 't', 1, 0, 0)");
  }
  // A second run must keep the existing file: first_run stays 0, the history row survives and no
  // .partial file is left beside it.
  ASSERT_EQ(run_create_script(path), 0);
  Database db;
  ASSERT_TRUE(db.open(path));
  EXPECT_EQ(column_texts(db.get(), "select first_run from system"), std::vector<std::string>{"0"});
  EXPECT_EQ(column_texts(db.get(), "select count(*) from history"), std::vector<std::string>{"1"});
  EXPECT_FALSE(std::filesystem::exists(path + ".partial"));
}

}  // namespace
}  // namespace tvx::app
