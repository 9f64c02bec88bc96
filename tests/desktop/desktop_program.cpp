/*
 * Builds a scratch directory holding a copy of the program, its skin and a SQLite database made
 * from the schema, set to the directory's SIP and RTP ports with first_run off, then runs the
 * program there on a given X display and finds its main window. Each ProgramDir database call
 * opens and closes its own connection. DesktopProgram::start must come before wait_for_main_window
 * and describe, which use the desktop and directory it stores.
 */
#include "tests/desktop/desktop_program.h"

#include <sqlite3.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace tvx::desktop {
namespace {

namespace fs = std::filesystem;

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;

SqliteHandle open_database(const fs::path& path) {
  sqlite3* db = nullptr;
  // The open's result is not checked; a failure surfaces as the error of the later exec or prepare
  // on this handle.
  sqlite3_open(path.c_str(), &db);
  return SqliteHandle(db);
}

std::string read_text(const fs::path& path) {
  std::ostringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

// The main window is far larger than a message box or a menu.
constexpr int kMainWindowMinHeight = 300;

}  // namespace

ProgramDir::ProgramDir() {
  fs::copy_file(TVX_PROGRAM, path() / "tarnvox");
  fs::copy(TVX_SKIN_ROOT, path() / "skin", fs::copy_options::recursive);
  if (!sql(read_text(TVX_DB_SCHEMA))) throw std::runtime_error("schema: " + last_error_);
  const std::string settings = "update system set local_sip_port='" + std::to_string(sip_port()) +
                               "', local_rtp_port_start='" + std::to_string(rtp_port()) + "', first_run='0'";
  if (!sql(settings)) throw std::runtime_error("settings: " + last_error_);
}

bool ProgramDir::sql(const std::string& statements) {
  SqliteHandle db = open_database(database_path());
  char* error = nullptr;
  const int rc = sqlite3_exec(db.get(), statements.c_str(), nullptr, nullptr, &error);
  // A successful call clears last_error_, so it never holds a message from an earlier statement.
  last_error_ = error != nullptr ? error : "";
  sqlite3_free(error);
  return rc == SQLITE_OK;
}

std::vector<std::vector<std::string>> ProgramDir::rows(const std::string& query) {
  std::vector<std::vector<std::string>> result;
  SqliteHandle db = open_database(database_path());
  sqlite3_stmt* statement = nullptr;
  // A query that fails to prepare gives an empty result, with the reason in last_error_.
  if (sqlite3_prepare_v2(db.get(), query.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    last_error_ = sqlite3_errmsg(db.get());
    return result;
  }
  while (sqlite3_step(statement) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int column = 0; column < sqlite3_column_count(statement); ++column) {
      const unsigned char* text = sqlite3_column_text(statement, column);
      // An SQL NULL becomes the text "NULL", so rows compare as plain strings in tests.
      row.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "NULL");
    }
    result.push_back(std::move(row));
  }
  sqlite3_finalize(statement);
  return result;
}

void ProgramDir::release_ports() {
  sip_ports_.release();
  rtp_ports_.release();
}

bool DesktopProgram::start(XDesktop& desktop, ProgramDir& dir) {
  desktop_ = &desktop;
  dir_ = &dir;
  tvx::peers::ChildOptions options;
  options.env = extra_env_;
  options.working_dir = dir.path().string();
  options.env["DISPLAY"] = desktop.display();
  options.env["QT_QPA_PLATFORM"] = "xcb";
  options.env["XDG_RUNTIME_DIR"] = dir.path().string();
  // In a sanitizer build the program's exit code also tells of leaks: the known leaks of
  // system libraries must not count.
  options.env["LSAN_OPTIONS"] = std::string("suppressions=") + TVX_LSAN_SUPPRESSIONS + ":print_suppressions=0";
  // The directory lets go of its reserved ports just before launch, so the program itself can bind
  // them.
  dir.release_ports();
  return process_.start({(dir.path() / "tarnvox").string()}, options);
}

std::optional<Window> DesktopProgram::wait_for_main_window(Millis timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    for (const Window& window : desktop_->windows_of(pid())) {
      // The title alone is not enough, since boxes and menus of the program can carry it; the
      // height check keeps only a window at least 300 pixels tall.
      if (window.title == kAppTitle && window.height >= kMainWindowMinHeight) return window;
    }
    // A program that has exited ends the wait at once instead of running out the timeout.
    if (!process_.running()) return std::nullopt;
    std::this_thread::sleep_for(100ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

std::string DesktopProgram::describe() {
  std::string text = process_.describe();
  if (dir_ != nullptr) {
    const std::string log = read_text(dir_->log_path());
    // Only the log's tail is kept: a 50000-character log contributes its last 20000 characters,
    // from offset 30000, and the header reports 20000.
    const size_t keep = 20000;
    text += "\n-- tvx_log.dat (the last " + std::to_string(std::min(log.size(), keep)) + " characters)\n";
    text += log.size() > keep ? log.substr(log.size() - keep) : log;
  }
  return text;
}

}  // namespace tvx::desktop
