#pragma once
// A list in report view: columns with titles, rows of texts (one per column) and a number
// as each row's data. A double click anywhere in the list sends DoubleClick with the row
// under the pointer, or -1 when the click was not on a row.
#include <QStringList>
#include <QTreeWidget>
#include <memory>
#include <vector>

#include "platform/ui/controls.h"

namespace tvx::ui {

enum class ColumnAlign { Left, Center, Right };

// A row to insert: its texts from column 0 on, and its data.
struct ListRow {
  QStringList texts;
  qint64 data = 0;
};

class ListView : public QTreeWidget, public ControlLink {
 public:
  explicit ListView(QWidget* parent);

  // Adds a column at index (columns after it move right); width in pixels.
  void insert_column(int index, const QString& title, int width, ColumnAlign align);
  int column_count() const { return columnCount(); }

  // Inserts a row at index (0 = top; an index past the end appends) with the text of
  // column 0; returns the row's index.
  int insert_item(int index, const QString& text);
  // Inserts rows at index in one step, the first of them at index; the same as inserting
  // them one by one from the last, but in time linear in the list's length.
  void insert_items(int index, const std::vector<ListRow>& rows);
  void set_item_text(int row, int column, const QString& text);
  QString item_text(int row, int column) const;  // empty outside the list
  void set_item_data(int row, qint64 value);
  qint64 item_data(int row) const;  // 0 outside the list
  int item_count() const { return topLevelItemCount(); }
  void delete_all_items();

  // The first selected row after `start` (-1 to search from the top); -1 when none.
  int next_selected(int start = -1) const;
  void select_item(int row, bool selected);

  // Reserves room for rows (a hint only).
  void set_item_count_hint(int count);
  // Switches drawing off while many rows change, and back on with one repaint.
  void set_redraw(bool on);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Qt::Alignment column_alignment(int column) const;
  std::unique_ptr<QTreeWidgetItem> make_item(const QStringList& texts, qint64 value) const;
};

}  // namespace tvx::ui
