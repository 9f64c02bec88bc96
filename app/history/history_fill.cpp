// Filling the list from one read of the history table.
#include <cstdio>

#include "app/history/history_dialog.h"
#include "app/history/history_ids.h"
#include "app/history/history_row_texts.h"
#include "app/history/history_texts.h"
#include "app/store/app_state.h"
#include "app/store/store.h"

namespace tvx::app {

namespace {

enum Column { kNumberColumn, kDirectionColumn, kStatusColumn, kTimeColumn, kDurationColumn };

QString from_utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void tv_history::FillList(int32_t type, uint8_t answered) {
  if (m_list == nullptr) return;
  m_list->delete_all_items();
  m_list->set_redraw(false);
  read_history(app_state().cfg_db.get(), HistoryFilter{type, answered}, [this](const HistoryRow& row) {
    // Every row goes in at the top: the last row read stands first.
    const int item = m_list->insert_item(0, from_utf8(row.number.view()));
    m_list->set_item_data(item, row.id);
    m_list->set_item_text(item, kDirectionColumn, QString::fromUtf8(history_direction_text(row.type)));
    m_list->set_item_text(item, kStatusColumn, QString::fromUtf8(history_status_text(row.type, row.answered)));
    m_list->set_item_text(item, kTimeColumn, from_utf8(row.time.view()));
    m_list->set_item_text(item, kDurationColumn, from_utf8(row.duration.view()));
  });
  char count[32];
  std::snprintf(count, sizeof count, text::kHistoryCount, m_list->item_count());
  set_item_text(IDC_HISTORY_COUNT, count);
  m_list->set_redraw(true);
}

}  // namespace tvx::app
