#pragma once
// The connection to the configuration database: one per process, opened once, in SQLite's
// serialized mode.
#include <memory>
#include <string>

struct sqlite3;

namespace tvx::app {

class Database {
 public:
  Database() = default;

  // Opens (and, as SQLite does, creates when missing) the file at a UTF-8 path. On failure
  // the half-opened handle is closed and the connection stays closed.
  bool open(const std::string& path);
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
