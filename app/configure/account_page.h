#pragma once
// The Extension page (dialog 140): the user adds, edits, deletes and enables extensions
// and chooses the one for outgoing calls. The page has no data of its own: it works on the
// account slots and the default slot of the application state. Every change takes effect
// at once, in the slots and in the stack, and reaches the database only when the Configure
// dialog closes.
#include <string>

#include "platform/ui/dialog.h"

namespace tvx::app {

// Dialog 140 and its controls.
inline constexpr int IDD_PAGE_EXTENSION = 140;
inline constexpr int IDC_ACCOUNT_STATUS = 1014;  // the selected slot's status text
inline constexpr int IDC_ACCOUNT_LIST = 1035;
inline constexpr int IDC_ACCOUNT_DEL = 1036;
inline constexpr int IDC_ACCOUNT_ADD = 1037;
inline constexpr int IDC_ACCOUNT_ENABLE = 1038;
inline constexpr int IDC_ACCOUNT_OUTGOING = 1039;
inline constexpr int IDC_ACCOUNT_APPLY = 1040;
inline constexpr int IDC_ACCOUNT_CANCEL = 1041;  // hidden: reloads the fields
inline constexpr int IDC_ACCOUNT_SERVER = 1042;
inline constexpr int IDC_ACCOUNT_NUMBER = 1043;
inline constexpr int IDC_ACCOUNT_PASSWORD = 1044;
inline constexpr int IDC_ACCOUNT_TIMEOUT = 1045;
inline constexpr int IDC_ACCOUNT_HELP = 1067;

// Refreshes the page status text from the selected slot.
inline constexpr int TIMER_ACCOUNT_STATUS = 3;
inline constexpr int kAccountStatusPeriodMs = 1000;

// The page's template: a child dialog without caption or border, 326 x 134 dialog units,
// its controls in tab order.
ui::DialogTemplate account_page_template();

// The extension list's item text: "user@server", with " (Outgoing)" for the outgoing
// extension; at most 127 bytes, never splitting a character.
std::string account_item_text(const char* reg_user, const char* reg_srv, bool is_default);

class tv_config_acnt : public ui::Dialog {
 public:
  // The Configure dialog keeps the page as a member and creates it as a child window.
  tv_config_acnt();

  bool OnInitDialog();
  void OnBnClickedApply();
  void OnBnClickedOutgoing();
  void OnCbnSelchangeAccounts();
  void OnBnClickedAdd();
  void OnBnClickedCancel();
  void OnBnClickedDel();
  void OnTimer(int id);
  void OnClose();
  void OnBnClickedHelp();
  void FillAccountList();

 protected:
  bool on_init_dialog() override { return OnInitDialog(); }
  // Enter and Esc inside the page neither close it nor act.
  void on_ok() override {}
  void on_cancel() override {}
  void on_close() override { OnClose(); }
  void on_timer(int id) override { OnTimer(id); }

 private:
  void build_message_map();
  void skin_page();
  // The slot index kept as the selected item's data, or -1 when nothing is selected.
  int selected_slot() const;
  void add_item(int slot_index);
  void delete_item(int index);
};

}  // namespace tvx::app
