#pragma once
// Rewriting a whole table (its rows deleted, then new ones inserted) as one transaction, so
// that the table ends either with the new rows or exactly as it was: never doubled, emptied
// or half written.
#include <string>

struct sqlite3;

namespace tvx::app {

class TableRewrite {
 public:
  // Takes the database's write lock before anything changes, waiting for another
  // process's lock once, up to the connection's busy timeout. A failure is logged.
  TableRewrite(sqlite3* db, const char* table);
  // Unless committed, rolls back what was done: the table is left as it was (logged).
  ~TableRewrite();
  TableRewrite(const TableRewrite&) = delete;
  TableRewrite& operator=(const TableRewrite&) = delete;

  bool begun() const { return begun_; }
  // Makes the rewrite last; false (logged) when it could not be committed.
  bool commit();

 private:
  sqlite3* db_;
  std::string table_;
  bool begun_ = false;
  bool committed_ = false;
};

}  // namespace tvx::app
