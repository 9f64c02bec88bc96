#pragma once
// The connection to the configuration database: one per process, opened once, in SQLite's
// serialized mode.
#include <memory>
#include <string>

struct sqlite3;

namespace tvx::app {

// How long a statement waits for a lock that another connection or process holds (a
// database browser, a backup, a second copy of the program) before it gives up.
constexpr int kBusyTimeoutMs = 5000;

class Database {
 public:
  enum class Missing { Create, Fail };

  Database() = default;

  // Opens the file at a UTF-8 path; by default a missing file is created, as SQLite does.
  // On failure the half-opened handle is closed and the connection stays closed. The
  // connection waits up to kBusyTimeoutMs for a lock.
  bool open(const std::string& path, Missing missing = Missing::Create);
  void close() { handle_.reset(); }

  bool is_open() const { return handle_ != nullptr; }
  sqlite3* get() const { return handle_.get(); }

 private:
  struct Closer {
    void operator()(sqlite3* db) const;
  };
  std::unique_ptr<sqlite3, Closer> handle_;
};

}  // namespace tvx::app
