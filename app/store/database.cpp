#include "app/store/database.h"

#include <sqlite3.h>

namespace tvx::app {

void Database::Closer::operator()(sqlite3* db) const { sqlite3_close(db); }

bool Database::open(const std::string& path, Missing missing) {
  handle_.reset();
  sqlite3* db = nullptr;
  // Read-write (read-only when the file is write-protected), plus the full mutex so the
  // connection is serialized whatever the library's compile-time default.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
  if (missing == Missing::Create) flags |= SQLITE_OPEN_CREATE;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close(db);  // SQLite may hand back a handle even when opening fails
    return false;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  handle_.reset(db);
  return true;
}

}  // namespace tvx::app
