/*
 * Tests the log module through a capturing sink. SetUp routes every written line into `lines` with
 * its level, sender and text, and TearDown puts back an empty sink, the default level and no file,
 * so that no setting leaks into the next test. The cases cover level filtering, the perror format,
 * writing to a file, a failing file path, and the permissions of a newly created log file.
 */
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stack/base/log.h"

namespace log = tvx::base::log;

struct Captured {
  int level;
  std::string sender, text;
};

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sink captures `this`; TearDown removes it before the fixture and its vector are
    // destroyed.
    log::set_sink([this](int lvl, std::string_view s, std::string_view t) {
      lines.push_back({lvl, std::string(s), std::string(t)});
    });
  }
  void TearDown() override {
    log::set_sink({});
    log::set_level(log::kDefaultLevel);
    log::set_file("");
  }
  std::vector<Captured> lines;
};

// With level 3 set, a level-4 message is dropped and a level-3 one passes. The sink receives the
// text without its trailing newline.
TEST_F(LogTest, LevelFiltersAndSenderIsKept) {
  log::set_level(3);
  log::write(4, "hidden", "not shown");
  log::write(3, "corvane crypto", "shown %d\n", 7);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].sender, "corvane crypto");
  EXPECT_EQ(lines[0].text, "shown 7");  // the trailing newline is the line's own end
}

// perror builds "title: status text [status=code]". For -1, the status text is "Unknown error -1".
TEST_F(LogTest, PerrorWritesTitleTextAndCode) {
  log::set_level(1);
  log::perror("pjsua_core", "init corvane crypto return", -1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "init corvane crypto return: Unknown error -1 [status=-1]");
}

// The old file is removed first so that leftovers cannot satisfy the checks. set_file("") closes
// the file before it is read back. A path in a directory that does not exist makes set_file return
// nonzero.
TEST_F(LogTest, FileReceivesLinesWithSender) {
  const std::string path = ::testing::TempDir() + "tvx_log_test.dat";
  std::remove(path.c_str());
  ASSERT_EQ(log::set_file(path), 0);
  log::set_level(5);
  log::write(5, "sender.x", "line one");
  log::set_file("");
  std::ifstream in(path);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(content.find("sender.x"), std::string::npos);
  EXPECT_NE(content.find("line one\n"), std::string::npos);
  EXPECT_NE(log::set_file("/nonexistent-dir/x.log"), 0);
}

// The log holds every message and number called: a new log file is the owner's alone,
// whatever the process's umask lets through.
TEST_F(LogTest, ANewFileIsTheOwnersAlone) {
  const std::string path = ::testing::TempDir() + "tvx_log_mode_test.dat";
  std::remove(path.c_str());
  // Under umask 022 an ordinary create would give 0644, so the expected 0600 must come from
  // set_file itself. The previous umask is restored at once so that no other test sees the change.
  const mode_t previous_umask = ::umask(022);
  const auto status = log::set_file(path);
  ::umask(previous_umask);
  ASSERT_EQ(status, 0);
  log::set_file("");
  struct stat file {};
  ASSERT_EQ(::stat(path.c_str(), &file), 0);
  // The 07777 mask keeps only the permission bits, including setuid, setgid and sticky, and drops
  // the file-type bits.
  EXPECT_EQ(file.st_mode & 07777, 0600u);
  std::remove(path.c_str());
}
