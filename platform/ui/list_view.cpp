/*
 * Builds the report-view list on a flat QTreeWidget whose rows are top-level items that never
 * expand. Each row's number is kept under Qt::UserRole in column 0. Each column's alignment is
 * stored on the header item under its own role, so rows made later pick it up. An event filter on
 * the viewport turns double clicks into DoubleClick notifications.
 */
#include "platform/ui/list_view.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <algorithm>
#include <memory>

namespace tvx::ui {

namespace {

// This is a separate role from the UserRole that holds row data, so a column's stored alignment is
// never read as a number.
constexpr int kAlignRole = Qt::UserRole + 1;

Qt::Alignment to_qt(ColumnAlign align) {
  switch (align) {
    case ColumnAlign::Center: return Qt::AlignCenter;
    case ColumnAlign::Right: return Qt::AlignRight | Qt::AlignVCenter;
    case ColumnAlign::Left: break;
  }
  return Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace

// The filter goes on the viewport because a scroll area's mouse events arrive there, not at the
// list itself.
ListView::ListView(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setSortingEnabled(false);
  setColumnCount(0);
  header()->setStretchLastSection(false);
  header()->setSectionsMovable(false);
  viewport()->installEventFilter(this);
}

void ListView::insert_column(int index, const QString& title, int width, ColumnAlign align) {
  const int count = columnCount();
  // A negative index or one past the end appends the column.
  if (index < 0 || index > count) index = count;
  QTreeWidgetItem* head = headerItem();
  // Shift the existing titles to open the new column.
  setColumnCount(count + 1);
  // The copying runs from the last column down, so each step reads a column not yet overwritten.
  // Inserting at 1 into 3 columns copies 2 to 3, then 1 to 2, which frees column 1.
  for (int column = count; column > index; --column) {
    head->setText(column, head->text(column - 1));
    head->setData(column, kAlignRole, head->data(column - 1, kAlignRole));
    head->setTextAlignment(column, Qt::Alignment(head->textAlignment(column - 1)));
    setColumnWidth(column, columnWidth(column - 1));
    for (int row = 0; row < topLevelItemCount(); ++row) {
      QTreeWidgetItem* item = topLevelItem(row);
      item->setText(column, item->text(column - 1));
      item->setTextAlignment(column, Qt::Alignment(item->textAlignment(column - 1)));
    }
  }
  head->setText(index, title);
  head->setData(index, kAlignRole, static_cast<int>(to_qt(align)));
  head->setTextAlignment(index, to_qt(align));
  setColumnWidth(index, width);
  for (int row = 0; row < topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = topLevelItem(row);
    // Every existing row gets an empty cell in the new column.
    item->setText(index, QString());
    item->setTextAlignment(index, to_qt(align));
  }
}

Qt::Alignment ListView::column_alignment(int column) const {
  const QVariant value = headerItem()->data(column, kAlignRole);
  if (!value.isValid()) return Qt::AlignLeft | Qt::AlignVCenter;
  return Qt::Alignment(value.toInt());
}

std::unique_ptr<QTreeWidgetItem> ListView::make_item(const QStringList& texts, qint64 value) const {
  auto item = std::make_unique<QTreeWidgetItem>();
  for (int column = 0; column < columnCount(); ++column) {
    item->setTextAlignment(column, column_alignment(column));
  }
  // With no columns only column 0 is filled. Texts beyond the column count are dropped.
  const int filled = std::min(static_cast<int>(texts.size()), std::max(1, columnCount()));
  for (int column = 0; column < filled; ++column) item->setText(column, texts[column]);
  item->setData(0, Qt::UserRole, QVariant::fromValue(value));
  return item;
}

int ListView::insert_item(int index, const QString& text) {
  const int count = topLevelItemCount();
  if (index < 0 || index > count) index = count;
  // release hands the row to the tree widget, so the unique_ptr never deletes it.
  insertTopLevelItem(index, make_item({text}, 0).release());  // the list owns its rows
  return index;
}

void ListView::insert_items(int index, const std::vector<ListRow>& rows) {
  const int count = topLevelItemCount();
  if (index < 0 || index > count) index = count;
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(rows.size()));
  for (const ListRow& row : rows) items.append(make_item(row.texts, row.data).release());
  insertTopLevelItems(index, items);  // the list owns its rows
}

void ListView::set_item_text(int row, int column, const QString& text) {
  QTreeWidgetItem* item = topLevelItem(row);
  if (item == nullptr || column < 0 || column >= columnCount()) return;
  item->setText(column, text);
}

QString ListView::item_text(int row, int column) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  // Column 0 can be read even when there are no columns, to match make_item, which fills it in
  // that case.
  if (item == nullptr || column < 0 || column >= std::max(1, columnCount())) return {};
  return item->text(column);
}

void ListView::set_item_data(int row, qint64 value) {
  if (QTreeWidgetItem* item = topLevelItem(row); item != nullptr) {
    item->setData(0, Qt::UserRole, QVariant::fromValue(value));
  }
}

qint64 ListView::item_data(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  return item != nullptr ? item->data(0, Qt::UserRole).toLongLong() : 0;
}

void ListView::delete_all_items() { clear(); }

int ListView::next_selected(int start) const {
  // The search starts at start + 1, and never below row 0, so -1 searches from the top.
  for (int row = std::max(0, start + 1); row < topLevelItemCount(); ++row) {
    if (topLevelItem(row)->isSelected()) return row;
  }
  return -1;
}

void ListView::select_item(int row, bool selected) {
  if (QTreeWidgetItem* item = topLevelItem(row); item != nullptr) item->setSelected(selected);
}

void ListView::set_item_count_hint(int /*count*/) {
  // Qt's model grows as needed; nothing to reserve.
}

void ListView::set_redraw(bool on) {
  setUpdatesEnabled(on);
  // The repaint draws the list at once with every change made while drawing was off.
  if (on) viewport()->repaint();
}

bool ListView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == viewport() && event->type() == QEvent::MouseButtonDblClick) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint point = mouse->position().toPoint();
    const QModelIndex index = indexAt(point);
    // A click below the last row has no valid index and reports -1. The event still goes on to the
    // base class afterwards.
    send(Notify::DoubleClick, index.isValid() ? index.row() : -1, point);
  }
  return QTreeWidget::eventFilter(watched, event);
}

}  // namespace tvx::ui
