#pragma once
// Another process holding the configuration database's lock, as a database browser, a
// backup or a second copy of the program does: the sqlite3 program inside a BEGIN
// EXCLUSIVE transaction, which keeps every other connection from reading and writing.
#include <chrono>
#include <string>
#include <vector>

#include "tests/peers/child_process.h"

namespace tvx::app::testing {

class DatabaseLock {
 public:
  DatabaseLock() = default;
  ~DatabaseLock() { release(); }
  DatabaseLock(const DatabaseLock&) = delete;
  DatabaseLock& operator=(const DatabaseLock&) = delete;

  // Takes the lock and keeps it until release(); true once it is held.
  bool take(const std::string& path) { return start(path, {}); }

  // Takes the lock and lets it go by itself hold_ms later (while this process may be busy
  // waiting for it); true once it is held.
  bool take_for(const std::string& path, int hold_ms) {
    return start(path, {".shell sleep " + std::to_string(hold_ms / 1000.0), "COMMIT;", ".print released"});
  }

  // Ends the transaction and the program.
  void release() {
    if (!started_) return;
    started_ = false;
    process_.send_line("COMMIT;");
    process_.send_line(".quit");
    process_.wait_exit(std::chrono::seconds(30));
    process_.stop();
  }

  std::string describe() { return process_.describe(); }

 private:
  bool start(const std::string& path, const std::vector<std::string>& then) {
    // -bail: when the lock cannot be taken, the program ends before it says "locked".
    if (!process_.start({TVX_SQLITE3, "-bail", path})) return false;
    started_ = true;
    process_.send_line(".timeout 10000");  // waits for whatever this process still holds
    process_.send_line("BEGIN EXCLUSIVE;");
    process_.send_line(".print locked");
    for (const std::string& line : then) process_.send_line(line);
    return process_.wait_for_line("^locked$", std::chrono::seconds(30)).has_value();
  }

  peers::ChildProcess process_;
  bool started_ = false;
};

}  // namespace tvx::app::testing
