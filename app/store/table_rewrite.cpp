#include "app/store/table_rewrite.h"

#include <sqlite3.h>

#include "app/store/statement.h"
#include "stack/base/log.h"

namespace tvx::app {

TableRewrite::TableRewrite(sqlite3* db, const char* table) : db_(db), table_(table) {
  // EXCLUSIVE, not the default deferred begin: every lock the rewrite needs is taken here,
  // in one wait, so none of its statements can fail on a lock halfway through.
  const std::string label = "rewrite of table " + table_;
  begun_ = exec_statement(db_, label.c_str(), "BEGIN EXCLUSIVE");
}

TableRewrite::~TableRewrite() {
  if (committed_) return;
  // SQLite may already have rolled back by itself after some errors (a full disk, say).
  if (begun_ && !sqlite3_get_autocommit(db_)) {
    const std::string label = "rollback of table " + table_;
    exec_statement(db_, label.c_str(), "ROLLBACK");
  }
  base::log::write(1, kStoreSender, "table %s left as it was", table_.c_str());
}

bool TableRewrite::commit() {
  if (!begun_ || committed_) return committed_;
  const std::string label = "commit of table " + table_;
  committed_ = exec_statement(db_, label.c_str(), "COMMIT");
  return committed_;
}

}  // namespace tvx::app
