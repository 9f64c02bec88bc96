#pragma once
// A real SQLite file in a fresh temporary directory, removed with the fixture.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/store/database.h"

namespace tvx::app::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tvx_store_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // As the program directory is kept: with a trailing separator.
  std::string dir_with_separator() const { return path_.string() + "/"; }

 private:
  std::filesystem::path path_;
};

// The whole text of a file ("" when it cannot be read), such as the delivered schema.
inline std::string file_text(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs setup SQL; fails the test when it does not run.
inline void run_sql(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  const std::string message = error ? error : "";
  sqlite3_free(error);
  ASSERT_EQ(rc, SQLITE_OK) << message << "\n" << sql;
}

// The first column of every row of a query, as text ("NULL" for NULL).
inline std::vector<std::string> column_texts(sqlite3* db, const std::string& sql) {
  std::vector<std::string> values;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg(db) << "\n" << sql;
    return values;
  }
  while (sqlite3_step(statement) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(statement, 0);
    values.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
  }
  sqlite3_finalize(statement);
  return values;
}

// Every row of a table in row order, its columns joined by '|' ("NULL" for NULL), so that
// a test sees a table exactly as it is stored, whatever its columns.
inline std::vector<std::string> table_rows(sqlite3* db, const std::string& table) {
  std::vector<std::string> rows;
  const std::string sql = "select * from " + table + " order by rowid";
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg(db) << "\n" << sql;
    return rows;
  }
  while (sqlite3_step(statement) == SQLITE_ROW) {
    std::string row;
    for (int column = 0; column < sqlite3_column_count(statement); ++column) {
      const unsigned char* text = sqlite3_column_text(statement, column);
      if (column > 0) row += '|';
      row += text ? reinterpret_cast<const char*>(text) : "NULL";
    }
    rows.push_back(row);
  }
  sqlite3_finalize(statement);
  return rows;
}

// A database file in a temporary directory, opened as the application opens it.
class TempDbTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db_.open(dir_.dir_with_separator() + "TVXcfgV2.dat")); }
  sqlite3* db() { return db_.get(); }

  TempDir dir_;
  Database db_;
};

}  // namespace tvx::app::testing
