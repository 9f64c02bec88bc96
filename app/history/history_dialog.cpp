/*
 * Builds the call-history dialog and handles its filter radios, Clear and Help. The constructor
 * wires the message map, and OnInitDialog binds the list, sets the icon, skin and columns, checks
 * All and does the first fill. Each filter radio refills the list through FillList with a
 * direction and an answer code. Clear deletes from the store the rows that match the checked
 * radio. DoDataExchange must run before m_list is used; until then it is null, and the list steps
 * are skipped.
 */
#include "app/history/history_dialog.h"

#include "app/history/history_ids.h"
#include "app/history/history_texts.h"
#include "app/store/app_state.h"
#include "app/store/store.h"
#include "platform/skin/skin_se.h"
#include "platform/ui/resources.h"

namespace tvx::app {

namespace {

// One list column, a header and a width. The order of kColumns makes Number column 0, which
// row_number reads back when a row is dialled.
struct ColumnSpec {
  const char* title;
  int width;  // pixels
};
constexpr ColumnSpec kColumns[] = {
    {"Number", 130}, {"Direction", 70}, {"Status", 70}, {"Call Time", 150}, {"Duration", 100},
};

// Room reserved in the list when the dialog opens.
constexpr int kReservedItems = 100;

}  // namespace

// The message map is built here, before the window exists, so the handlers are bound by the time
// any notification arrives.
tv_history::tv_history() : Dialog(history_dialog_template()) { build_message_map(); }

// Close box, Esc and Enter end the dialog through the base: nothing is bound for them.
void tv_history::build_message_map() {
  using ui::Notify;
  message_map()
      .on(Notify::Clicked, IDC_FILTER_ALL, [this] { OnBnClickedAll(); })
      .on(Notify::Clicked, IDC_HISTORY_CLEAR, [this] { OnBnClickedClear(); })
      .on(Notify::DoubleClick, IDC_HISTORY_LIST, [this](const ui::NotifyInfo& info) { OnNMDblclkList(info); })
      .on(Notify::Clicked, IDC_FILTER_DIALED, [this] { OnBnClickedDialed(); })
      .on(Notify::Clicked, IDC_FILTER_MISSED, [this] { OnBnClickedMissed(); })
      .on(Notify::Clicked, IDC_FILTER_ANSWERED_IN, [this] { OnBnClickedAnsweredIn(); })
      .on(Notify::Clicked, IDC_HISTORY_DIAL, [this] { OnBnClickedDial(); })
      .on(Notify::Clicked, IDC_HISTORY_HELP, [this] { OnBnClickedHelp(); })
      .on(Notify::Clicked, IDC_HISTORY_DIAL_EXTERNAL, [this] { OnBnClickedDialExternal(); });
}

void tv_history::DoDataExchange() { m_list = list_view(IDC_HISTORY_LIST); }

// Runs once the window exists, so DoDataExchange can find the list control.
bool tv_history::OnInitDialog() {
  DoDataExchange();
  const QIcon icon = ui::load_icon(IDI_CONFIGURE);
  set_icons(icon, icon);

  skin::SkinSE_Init(this, 1);
  skin::SkinSE_Attach(this, nullptr);
  skin::SkinSE_Button_SetLogoPng(item(IDC_HISTORY_CLEAR), "del.png", "del.png", 0, 1);
  skin::SkinSE_Button_SetLogoPng(item(IDC_HISTORY_DIAL), "test.png", "test.png", 0, 1);

  if (m_list != nullptr) {
    m_list->set_item_count_hint(kReservedItems);
    int index = 0;
    for (const ColumnSpec& column : kColumns) {
      m_list->insert_column(index++, QString::fromUtf8(column.title), column.width, ui::ColumnAlign::Center);
    }
  }
  check_item(IDC_FILTER_ALL, true);
  FillList(0, 0);
  return true;
}

void tv_history::OnBnClickedAll() { FillList(0, 0); }
void tv_history::OnBnClickedDialed() { FillList(kHistoryOutgoing, 0); }
// Missed calls are incoming rows with kAnsweredNone, and Answered In takes incoming rows with
// kAnsweredEstablished.
void tv_history::OnBnClickedMissed() { FillList(kHistoryIncoming, kAnsweredNone); }
void tv_history::OnBnClickedAnsweredIn() { FillList(kHistoryIncoming, kAnsweredEstablished); }

// Deletes the rows of the checked filter; the list is emptied rather than read again.
void tv_history::OnBnClickedClear() {
  // Any answer but No goes on to the delete.
  if (message_box(text::kClearHistoryQuestion, "", ui::mb::kYesNo | ui::mb::kIconQuestion) == ui::kIdNo) return;
  struct RadioFilter {
    int radio;
    HistoryFilter filter;
  };
  // Each radio maps to the same filter its button hands to FillList, so Clear removes exactly the
  // rows that radio shows.
  static constexpr RadioFilter kFilters[] = {
      {IDC_FILTER_ALL, {0, 0}},
      {IDC_FILTER_DIALED, {kHistoryOutgoing, 0}},
      {IDC_FILTER_ANSWERED_IN, {kHistoryIncoming, kAnsweredEstablished}},
      {IDC_FILTER_MISSED, {kHistoryIncoming, kAnsweredNone}},
  };
  // If no radio is checked, the list is still emptied but nothing is deleted from the store.
  const RadioFilter* checked = nullptr;
  for (const RadioFilter& candidate : kFilters) {
    if (is_item_checked(candidate.radio)) {
      checked = &candidate;
      break;
    }
  }
  if (m_list != nullptr) m_list->delete_all_items();
  set_item_text(IDC_HISTORY_COUNT, "Count: 0");
  if (checked != nullptr) delete_history(app_state().cfg_db.get(), checked->filter);
}

void tv_history::OnBnClickedHelp() { ui::app_message_box(text::kHistoryHelp, ui::mb::kIconInformation); }

}  // namespace tvx::app
