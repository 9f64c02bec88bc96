// Filling the list from one read of the history table.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/history/history_dialog.h"
#include "app/history/history_ids.h"
#include "app/history/history_row_texts.h"
#include "app/history/history_texts.h"
#include "app/store/app_state.h"
#include "app/store/store.h"

namespace tvx::app {

namespace {

QString from_utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void tv_history::FillList(int32_t type, uint8_t answered) {
  if (m_list == nullptr) return;
  m_list->delete_all_items();
  m_list->set_redraw(false);
  // Every row goes in at the top, so the last row read stands first. The rows are put in
  // together, in that order: inserting a long history at the top row by row takes time
  // that grows with the square of its length.
  std::vector<ui::ListRow> rows;
  read_history(app_state().cfg_db.get(), HistoryFilter{type, answered}, [&rows](const HistoryRow& row) {
    rows.push_back({{from_utf8(row.number.view()), QString::fromUtf8(history_direction_text(row.type)),
                     QString::fromUtf8(history_status_text(row.type, row.answered)), from_utf8(row.time.view()),
                     from_utf8(row.duration.view())},
                    row.id});
  });
  std::reverse(rows.begin(), rows.end());
  m_list->insert_items(0, rows);
  char count[32];
  std::snprintf(count, sizeof count, text::kHistoryCount, m_list->item_count());
  set_item_text(IDC_HISTORY_COUNT, count);
  m_list->set_redraw(true);
}

}  // namespace tvx::app
