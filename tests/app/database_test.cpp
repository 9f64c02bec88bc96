// The configuration database as the program meets it on a real desktop, started in this
// process on Qt's offscreen platform from a temporary program directory: a file that is
// missing or broken, another process holding its lock while the program starts, a file
// that is read-only or on a full disk, and the modes of the files that hold secrets.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/small_tmpfs.h"
#include "tests/app/window_fixture.h"
#include "tests/store/database_lock.h"

namespace tvx::app {
namespace {

namespace fs = std::filesystem;

constexpr fs::perms kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;
constexpr fs::perms kEveryoneReads = kOwnerOnly | fs::perms::group_read | fs::perms::others_read;

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t previous_;
};

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class DatabaseTest : public testing::WindowTest {
 protected:
  fs::path db_path() const { return dir_.path() / "TVXcfgV2.dat"; }
  fs::path log_path() const { return dir_.path() / "tvx_log.dat"; }

  // The settings row as stored, all nine columns.
  std::vector<std::string> stored_settings() {
    return query(
        "select local_sip_port || ',' || local_rtp_port_start || ',' || snd_tx_level || ',' || snd_rx_level || ',' || "
        "log_level || ',' || microphone_dev || ',' || speaker_dev || ',' || rtp_red || ',' || first_run from system");
  }

  // Settings no default gives, so that a run on the defaults would show in the stored row.
  void store_own_settings() {
    set_system("snd_tx_level", 55);
    set_system("snd_rx_level", 66);
    set_system("log_level", 3);
  }

  bool logged(const std::string& text) const {
    std::istringstream log(file_bytes(log_path()));
    for (std::string line; std::getline(log, line);) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  // Puts the database on the tmpfs, reached through a link of its own name, so that the
  // log and the ring file stay where they are.
  void move_database_to(const testing::SmallTmpfs& tmpfs) {
    db_.close();
    const fs::path moved = tmpfs.path() / "TVXcfgV2.dat";
    fs::copy_file(db_path(), moved);
    fs::permissions(moved, kEveryoneReads);
    fs::remove(db_path());
    fs::create_symlink(moved, db_path());
  }

  void expect_missing_config_data_box() {
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "Missing config data!");
    EXPECT_EQ(boxes_[0].caption, text::kAppTitle);
    EXPECT_EQ(boxes_[0].flags, ui::mb::kOk);
    EXPECT_FALSE(ua::is_created());
  }
};

// A database the program cannot use: each ends the start with the box and exit code 1,
// and the file is left exactly as it was (a missing one is not created).
struct BrokenDatabase {
  const char* name;
  std::function<void(const fs::path& file)> damage;
};

void PrintTo(const BrokenDatabase& broken, std::ostream* os) { *os << broken.name; }

void run_sqlite(const fs::path& file, const std::string& sql) {
  Database db;
  ASSERT_TRUE(db.open(file.string()));
  testing::run_sql(db.get(), sql);
}

const BrokenDatabase kBrokenDatabases[] = {
    {"missing", [](const fs::path& file) { fs::remove(file); }},
    {"zero_length", [](const fs::path& file) { fs::resize_file(file, 0); }},
    {"truncated", [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); }},
    {"header_overwritten",
     [](const fs::path& file) {
       std::fstream bytes(file, std::ios::binary | std::ios::in | std::ios::out);
       bytes.write(std::string(100, 'x').data(), 100);
     }},
    {"system_dropped", [](const fs::path& file) { run_sqlite(file, "drop table system"); }},
    {"account_dropped", [](const fs::path& file) { run_sqlite(file, "drop table account"); }},
    {"history_dropped", [](const fs::path& file) { run_sqlite(file, "drop table history"); }},
    {"all_tables_dropped",
     [](const fs::path& file) { run_sqlite(file, "drop table system; drop table account; drop table history"); }},
};

class UnusableDatabase : public DatabaseTest, public ::testing::WithParamInterface<BrokenDatabase> {};

TEST_P(UnusableDatabase, ShowsMissingConfigDataEndsWithCodeOneAndLeavesTheFileAlone) {
  db_.close();
  GetParam().damage(db_path());
  const bool existed = fs::exists(db_path());
  const std::string before = existed ? file_bytes(db_path()) : std::string();

  EXPECT_EQ(run_window_expecting_exit(), 1);
  expect_missing_config_data_box();
  ASSERT_EQ(fs::exists(db_path()), existed) << "a missing database must not be created empty";
  if (existed) {
    EXPECT_EQ(file_bytes(db_path()), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, UnusableDatabase, ::testing::ValuesIn(kBrokenDatabases),
                         [](const ::testing::TestParamInfo<BrokenDatabase>& param_info) { return std::string(param_info.param.name); });

// How many descriptors of this process are open on the file.
int descriptors_on(const fs::path& file) {
  std::error_code error;
  const fs::path target = fs::canonical(file, error);
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
    std::error_code gone;  // a descriptor may close while the folder is read
    if (fs::read_symlink(entry.path(), gone) == target) ++count;
  }
  return count;
}

// Another process holds the database's lock from before the program opens the file until
// a second after the program has opened it (and so is blocked on it): the program waits,
// runs on the stored settings, and the row saved at its end is the one it read.
TEST_F(DatabaseTest, ALockHeldWhileTheProgramStartsIsWaitedForAndTheSettingsStay) {
  using Clock = std::chrono::steady_clock;
  store_own_settings();
  const std::vector<std::string> before = stored_settings();
  testing::DatabaseLock lock;
  ASSERT_TRUE(lock.take(db_path().string())) << lock.describe();
  const int open_before = descriptors_on(db_path());
  bool seen_open = false;
  Clock::time_point released_at;
  std::jthread releaser([&](std::stop_token stop) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!stop.stop_requested() && Clock::now() < deadline) {
      if (descriptors_on(db_path()) > open_before) {
        seen_open = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (seen_open) std::this_thread::sleep_for(std::chrono::seconds(1));
    released_at = Clock::now();
    lock.release();
  });
  Clock::time_point started_at;
  run_window([&](Tarnvox_Main&) {
    started_at = Clock::now();
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(app_state().settings.snd_tx_level, 55);
    EXPECT_EQ(app_state().settings.snd_rx_level, 66);
    EXPECT_EQ(app_state().settings.local_sip_port, sip_ports_.base());
  });
  releaser.join();
  EXPECT_TRUE(seen_open) << "the program never opened the database while it was locked";
  EXPECT_GT(started_at, released_at) << "the start-up did not wait for the lock";
  EXPECT_EQ(stored_settings(), before);
}

// A lock that outlasts the wait: the settings cannot be read, so the program ends as for
// a database it cannot open, and the stored row is never replaced by the defaults.
TEST_F(DatabaseTest, ALockOutlastingTheWaitEndsTheStartAndTheSettingsStay) {
  store_own_settings();
  const std::vector<std::string> before = stored_settings();
  testing::DatabaseLock lock;
  ASSERT_TRUE(lock.take(db_path().string())) << lock.describe();
  EXPECT_EQ(run_window_expecting_exit(), 1);
  lock.release();
  expect_missing_config_data_box();
  EXPECT_EQ(stored_settings(), before);
}

// The settings saved at the end cannot be written: the log says which statement failed
// and what SQLite answered.
TEST_F(DatabaseTest, AWriteToAReadOnlyFileLeavesALogLine) {
  std::unique_ptr<testing::SmallTmpfs> tmpfs;
  if (::geteuid() == 0) {
    // Permissions do not stop root: a read-only file system does.
    tmpfs = std::make_unique<testing::SmallTmpfs>(dir_.path() / "readonly", 1 << 20);
    if (!tmpfs->mounted()) GTEST_SKIP() << tmpfs->reason();
    move_database_to(*tmpfs);
    ASSERT_TRUE(tmpfs->make_read_only());
  } else {
    fs::permissions(db_path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
  run_window([&](Tarnvox_Main&) { EXPECT_TRUE(boxes_.empty()); });
  EXPECT_TRUE(logged("sql_delete_system failed: attempt to write a readonly database")) << file_bytes(log_path());
  EXPECT_TRUE(logged("table system left as it was")) << file_bytes(log_path());
  // Its mode could not be narrowed either: that is logged, and the start went on.
  if (tmpfs) {
    EXPECT_TRUE(logged("stays readable by others")) << file_bytes(log_path());
  }
}

TEST_F(DatabaseTest, AWriteToAFullDiskLeavesALogLine) {
  testing::SmallTmpfs tmpfs(dir_.path() / "full", 256 << 10);
  if (!tmpfs.mounted()) GTEST_SKIP() << tmpfs.reason();
  move_database_to(tmpfs);
  tmpfs.fill();
  run_window([&](Tarnvox_Main&) { EXPECT_TRUE(boxes_.empty()); });
  EXPECT_TRUE(logged("sql_delete_system failed: database or disk is full")) << file_bytes(log_path());
}

// The settings row cannot be inserted at the end (a table changed by hand): the stored row
// stays exactly as it was, rather than the table being left empty, and the log says so.
TEST_F(DatabaseTest, AnInsertRefusedAtTheEndLeavesTheStoredSettingsAsTheyWere) {
  store_own_settings();
  const std::vector<std::string> before = stored_settings();
  testing::run_sql(db_.get(),
                   "create trigger refuse before insert on system begin select raise(abort, 'refused by hand'); end");
  run_window([&](Tarnvox_Main&) {
    EXPECT_TRUE(boxes_.empty());
    app_state().settings.snd_tx_level = 77;
  });
  EXPECT_EQ(stored_settings(), before);
  EXPECT_TRUE(logged("sql_insert_system failed: refused by hand")) << file_bytes(log_path());
  EXPECT_TRUE(logged("table system left as it was")) << file_bytes(log_path());
}

// The database holds the extensions' passwords in the clear and the log every message
// and number: the files the program makes are the owner's alone, whatever the umask.
TEST_F(DatabaseTest, TheFilesTheProgramCreatesAreTheOwnersAlone) {
  ScopedUmask usual(022);
  ASSERT_FALSE(fs::exists(log_path()));
  ASSERT_FALSE(fs::exists(dir_.path() / "tvx.dat"));
  run_window([&](Tarnvox_Main&) {
    EXPECT_EQ(fs::status(log_path()).permissions(), kOwnerOnly);
    EXPECT_EQ(fs::status(dir_.path() / "tvx.dat").permissions(), kOwnerOnly);
  });
}

// A database and a log left readable by everyone (by an older build) are narrowed to the
// owner at the start.
TEST_F(DatabaseTest, AnExistingDatabaseAndLogAreNarrowedToTheOwnerAtTheStart) {
  fs::permissions(db_path(), kEveryoneReads);
  std::ofstream(log_path()) << "an older run\n";
  fs::permissions(log_path(), kEveryoneReads);
  run_window([&](Tarnvox_Main&) {
    EXPECT_EQ(fs::status(db_path()).permissions(), kOwnerOnly);
    EXPECT_EQ(fs::status(log_path()).permissions(), kOwnerOnly);
  });
  EXPECT_TRUE(logged("an older run"));
}

}  // namespace
}  // namespace tvx::app
