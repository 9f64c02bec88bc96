#pragma once
// The call-history dialog on Qt's offscreen platform over a real database file: rows put
// straight into table history, message boxes answered by the test, the dialog run modally
// with the test's steps inside its loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/history/history_dialog.h"
#include "app/history/history_ids.h"
#include "platform/ui/message_box.h"
#include "tests/store/temp_db.h"

namespace tvx::app::testing {

// A history dialog that counts how often it was asked to end (close request, Esc, Enter).
class WatchedHistory : public tv_history {
 public:
  int end_requests = 0;

 protected:
  void on_ok() override {
    ++end_requests;
    tv_history::on_ok();
  }
  void on_cancel() override {
    ++end_requests;
    tv_history::on_cancel();
  }
};

// End code of a run that the test ended because the dialog stayed open.
inline constexpr int kLeftOpen = 1000;

// Runs a history dialog modally, `body` once inside its loop; a dialog the body left open is
// then ended with kLeftOpen. Returns the end code.
inline int run_history(const std::function<void(WatchedHistory&)>& body) {
  WatchedHistory dialog;
  QTimer driver;
  bool ran = false;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    if (ran || !dialog.in_modal_run()) return;
    ran = true;
    driver.stop();
    body(dialog);
    if (dialog.end_requests == 0) dialog.end_dialog(kLeftOpen);
  });
  driver.start(1);
  const int code = dialog.do_modal();
  EXPECT_TRUE(ran);
  return code;
}

// One line of the list as the user sees it, with its item data.
struct ListedRow {
  std::string number, direction, status, time, duration;
  qint64 id = 0;
  bool operator==(const ListedRow&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ListedRow& row) {
  return out << "{" << row.number << " | " << row.direction << " | " << row.status << " | " << row.time << " | "
             << row.duration << " | id " << row.id << "}";
}

inline std::vector<ListedRow> listed_rows(const tv_history& dialog) {
  std::vector<ListedRow> rows;
  const ui::ListView* list = dialog.list();
  if (list == nullptr) return rows;
  for (int row = 0; row < list->item_count(); ++row) {
    auto text = [&](int column) { return list->item_text(row, column).toStdString(); };
    rows.push_back({text(0), text(1), text(2), text(3), text(4), list->item_data(row)});
  }
  return rows;
}

// A history row as the calls write it; values go in as given (text, so "0" stays "0").
struct StoredRow {
  int id;
  std::string number;
  int type;
  int answered;
  std::string length = "0";
  std::string time = "2026-12-01 10:00:00";
};

inline std::string insert_sql(const StoredRow& row) {
  return "insert into history(id, number, time, type, length, answered) values(" + std::to_string(row.id) + ", '" +
         row.number + "', '" + row.time + "', " + std::to_string(row.type) + ", '" + row.length + "', " +
         std::to_string(row.answered) + ")";
}

// Message boxes are answered here and kept for the test to look at.
class AnsweredBoxes {
 public:
  AnsweredBoxes()
      : answerer_([this](const ui::MessageBoxRequest& request) {
          boxes.push_back(request);
          if ((request.flags & ui::mb::kButtonMask) == ui::mb::kYesNo) return yes_no_answer;
          return ui::kIdOk;
        }) {}

  std::vector<ui::MessageBoxRequest> boxes;
  int yes_no_answer = ui::kIdYes;

 private:
  ui::ScopedMessageBoxAnswerer answerer_;
};

}  // namespace tvx::app::testing
