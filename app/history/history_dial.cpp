// Calling a listed number back: the number goes into the main window's number field and
// the main window's Dial places the call.
#include <string>
#include <string_view>

#include "app/history/history_dialog.h"
#include "app/main_window/main_window.h"
#include "app/shell/resource_ids.h"
#include "app/store/app_state.h"
#include "platform/ui/application.h"

namespace tvx::app {

namespace {

// The longest number the main window's Dial reads from its number field. A longer number
// is never dialled: cut short it would call someone else.
constexpr std::size_t kDialNumberMaxLength = 31;

bool call_is_current() { return app_state().current_call != kNoHandle; }

// "*9" in front of an external number, unless it starts with "*" or "#".
std::string external_number(const std::string& number) {
  if (number.starts_with('*') || number.starts_with('#')) return number;
  return "*9" + number;
}

void dial_from_main_window(const std::string& number) {
  auto* window = dynamic_cast<Tarnvox_Main*>(ui::main_window());
  if (window == nullptr) return;
  window->set_item_text(IDC_DIALNUM, number);
  window->OnBnClickedDial();
}

}  // namespace

std::string tv_history::row_number(int row) const {
  if (m_list == nullptr || row < 0) return {};
  return m_list->item_text(row, 0).toStdString();
}

void tv_history::OnBnClickedDial() {
  const std::string number = row_number(m_list != nullptr ? m_list->next_selected(-1) : -1);
  if (number.empty() || call_is_current() || number.size() > kDialNumberMaxLength) return;
  dial_from_main_window(number);
  send_close();
}

void tv_history::OnBnClickedDialExternal() {
  const std::string listed = row_number(m_list != nullptr ? m_list->next_selected(-1) : -1);
  if (listed.empty() || call_is_current()) return;
  const std::string number = external_number(listed);
  if (number.size() > kDialNumberMaxLength) return;
  dial_from_main_window(number);
  send_close();
}

// Any double-click closes the dialog, whether or not it dialled; only a number too long to
// dial keeps it open, as Dial does.
void tv_history::OnNMDblclkList(const ui::NotifyInfo& info) {
  const std::string number = row_number(info.item);
  if (!number.empty() && !call_is_current()) {
    if (number.size() > kDialNumberMaxLength) return;
    dial_from_main_window(number);
  }
  send_close();
}

}  // namespace tvx::app
