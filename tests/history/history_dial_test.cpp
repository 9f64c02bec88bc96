// Calling back from the history dialog through a running main window: which number goes
// into the number field, when nothing is dialled, and when the dialog closes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/shell/resource_ids.h"
#include "tests/app/window_fixture.h"
#include "tests/history/history_fixture.h"

namespace tvx::app::testing {
namespace {

// Lengths on either side of the limit the cases test: k31 is dialled as it is and k32 is refused.
// External adds *9 in front, so k29 grows to 31 characters and is dialled, while k30 grows to 32
// and is refused.
const std::string k31(31, '3');
const std::string k32(32, '4');
const std::string k29(29, '5');
const std::string k30(30, '6');

// Selects the rows with these numbers (and no other row).
void select_numbers(tv_history& dialog, const std::vector<std::string>& numbers) {
  ui::ListView* list = dialog.list();
  // Clearing first leaves only the listed numbers selected; a number stored twice would have each
  // of its rows selected.
  list->clearSelection();
  for (int row = 0; row < list->item_count(); ++row) {
    const std::string number = list->item_text(row, 0).toStdString();
    if (std::find(numbers.begin(), numbers.end(), number) != numbers.end()) list->select_item(row, true);
  }
}

// Gives the centre of the first row whose number column matches, in the viewport's coordinates.
// When no row matches, it records a failure and returns the null point, so the case fails without
// stopping the cases after it.
QPoint row_centre(tv_history& dialog, const std::string& number) {
  ui::ListView* list = dialog.list();
  for (int row = 0; row < list->item_count(); ++row) {
    if (list->item_text(row, 0).toStdString() == number) return list->visualItemRect(list->topLevelItem(row)).center();
  }
  ADD_FAILURE() << "no row " << number;
  return {};
}

void double_click(tv_history& dialog, QPoint point) {
  // The double-click goes to the viewport, not the list widget, because visualItemRect gives its
  // rectangle in viewport coordinates.
  QTest::mouseDClick(dialog.list()->viewport(), Qt::LeftButton, {}, point);
}

class HistoryDialTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // Ids count up from 1 in this order. The dialog lists newest first, so k30 (id 7) stands at
    // the top and 123 (id 1) at the bottom.
    int id = 0;
    for (const std::string& number :
         {std::string("123"), std::string("*9123"), std::string("#21"), k31, k32, k29, k30}) {
      run_sql(db_.get(), insert_sql({++id, number, 1, 1}));
    }
  }
};

TEST_F(HistoryDialTest, DialPutsTheChosenNumberIntoTheMainWindowAndCloses) {
  enum class Way { Dial, External, DoubleClickRow, DoubleClickEmpty };
  struct Case {
    const char* name;
    Way way;
    std::vector<std::string> selected;  // for the buttons; the row double-clicked is the first
    bool call_current;
    bool closes;
    std::string dialled;  // the number field afterwards; empty: nothing was dialled
  };
  // With two rows selected the topmost wins: #21 (id 3) lists above 123 (id 1), so #21 is dialled.
  const std::vector<Case> cases = {
      {"Dial with nothing selected", Way::Dial, {}, false, false, ""},
      {"Dial", Way::Dial, {"123"}, false, true, "123"},
      {"Dial, two rows selected: the topmost", Way::Dial, {"123", "#21"}, false, true, "#21"},
      {"Dial while a call is current", Way::Dial, {"123"}, true, false, ""},
      {"Dial 31 characters", Way::Dial, {k31}, false, true, k31},
      {"Dial 32 characters: never cut", Way::Dial, {k32}, false, false, ""},
      {"External on 123", Way::External, {"123"}, false, true, "*9123"},
      {"External on *9123", Way::External, {"*9123"}, false, true, "*9123"},
      {"External on #21", Way::External, {"#21"}, false, true, "#21"},
      {"External to 31 characters", Way::External, {k29}, false, true, "*9" + k29},
      {"External to 32 characters: never cut", Way::External, {k30}, false, false, ""},
      {"External with nothing selected", Way::External, {}, false, false, ""},
      {"External while a call is current", Way::External, {"123"}, true, false, ""},
      {"double-click on a row", Way::DoubleClickRow, {"123"}, false, true, "123"},
      {"double-click on empty space", Way::DoubleClickEmpty, {}, false, true, ""},
      {"double-click on a row while a call is current", Way::DoubleClickRow, {"123"}, true, true, ""},
      {"double-click on 32 characters", Way::DoubleClickRow, {k32}, false, false, ""},
  };
  run_window([&](Tarnvox_Main& window) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // Emptying the number field before each case means an empty field afterwards shows that
      // nothing was dialled.
      window.set_item_text(IDC_DIALNUM, "");
      app_state().current_call = c.call_current ? 3 : kNoHandle;
      const int code = run_history([&](tv_history& dialog) {
        switch (c.way) {
          case Way::Dial:
          case Way::External:
            select_numbers(dialog, c.selected);
            QTest::mouseClick(dialog.button(c.way == Way::Dial ? IDC_HISTORY_DIAL : IDC_HISTORY_DIAL_EXTERNAL),
                              Qt::LeftButton);
            break;
          case Way::DoubleClickRow:
            double_click(dialog, row_centre(dialog, c.selected.front()));
            break;
          case Way::DoubleClickEmpty:
            // A point four pixels above the viewport's bottom edge, meant to lie below the last of
            // the seven rows.
            double_click(dialog, QPoint(20, dialog.list()->viewport()->height() - 4));
            break;
        }
      });
      // Reset before the checks, so a failed expectation cannot leave a current call behind for
      // the next case.
      app_state().current_call = kNoHandle;
      // A dialog that dials, or is double-clicked on empty space, ends with Cancel. One that
      // refuses stays open.
      EXPECT_EQ(code, c.closes ? ui::kIdCancel : kLeftOpen);
      EXPECT_EQ(window.item_text(IDC_DIALNUM), c.dialled);
    }
  });
}

TEST_F(HistoryDialTest, HistoryButtonRunsTheDialogModallyOnAll) {
  run_window([&](Tarnvox_Main& window) {
    bool seen = false;
    QTimer watcher;
    // The timer fires inside the modal loop that the click below starts. in_modal_run skips the
    // dialog until its loop runs, and seen keeps the checks to one pass. Escape then ends the
    // loop, which lets the click return.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = dynamic_cast<tv_history*>(widget);
        if (dialog == nullptr || !dialog->in_modal_run() || seen) continue;
        seen = true;
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->isModal());
        EXPECT_TRUE(dialog->is_item_checked(IDC_FILTER_ALL));
        EXPECT_EQ(dialog->item_text(IDC_HISTORY_COUNT), "Count: 7");
        // k30 was stored last, with id 7, so it heads the list.
        EXPECT_EQ(dialog->list()->item_text(0, 0).toStdString(), k30);
        QTest::keyClick(dialog->list(), Qt::Key_Escape);
      }
    });
    watcher.start(5);
    QTest::mouseClick(window.button(IDC_HISTORY), Qt::LeftButton);
    // False here would mean the click returned without ever running the dialog modally.
    EXPECT_TRUE(seen);
    // The dialog's object ended with the handler.
    for (QWidget* widget : QApplication::topLevelWidgets()) EXPECT_EQ(dynamic_cast<tv_history*>(widget), nullptr);
  });
}

}  // namespace
}  // namespace tvx::app::testing
