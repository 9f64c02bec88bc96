/*
 * The account page of the configuration dialog edits the account slots held in app state. Each
 * combo item carries its slot index as item data, and the fields show the selected slot. Apply
 * writes the fields into a slot and registers it when the slot is enabled. Outgoing marks the one
 * default slot and rebuilds the list. A timer keeps the shown status current until the page
 * closes.
 */
#include "app/configure/account_page.h"

#include <cstddef>

#include "app/configure/reg_retry.h"
#include "app/main_window/window_texts.h"
#include "app/shell/register_account.h"
#include "app/store/app_state.h"
#include "platform/skin/skin_se.h"
#include "stack/ua/ua.h"

namespace tvx::app {

namespace {

// The longest texts the fields give, in bytes (whole characters only).
constexpr std::size_t kServerMax = 63;
constexpr std::size_t kNumberMax = 31;
constexpr std::size_t kPasswordMax = 31;
constexpr std::size_t kTimeoutMax = 7;
constexpr std::size_t kItemTextMax = 127;

// Put in the timeout field for a new account; the slot stores the text as typed.
constexpr char kDefaultTimeout[] = "60";
// Added to the default slot's item, giving for example "1001@host:8060 (Outgoing)".
constexpr char kOutgoingMark[] = " (Outgoing)";
constexpr char kCantAddMore[] = "Can't add more..";
constexpr char kNotOnline[] = "Ext. Number not online!";
constexpr char kDeleteQuestion[] = "Delete, are you sure?";
constexpr char kHelpText[] =
    "o  Click \"Add\" to configure a new QNV extension.\n"
    "    After filling in parameters, click \"Apply\".\n"
    "o  Pull down the list and select an extension.\n"
    "   After changing the parameters, click \"Apply\".\n"
    "o  Configure QNV address and port number such as\n"
    "               192.168.6.1:8060\n"
    "               pbx.example.com:8060\n"
    "o  IP ext. number and password are the same as in QNV.\n"
    "o  Multiple IP extensions can be configured:\n"
    "   Some IP extensions can be enabled to receive calls;\n"
    "   Only one IP extension is used for outgoing calls.";

// There is no range check here. Callers pass selected_slot's result or loop indices bounded by
// kAccountSlotCount.
AccountSlot& slot_at(int slot_index) { return app_state().account_slots[static_cast<std::size_t>(slot_index)]; }

}  // namespace

// The text is cut to 127 bytes, keeping whole characters only.
std::string account_item_text(const char* reg_user, const char* reg_srv, bool is_default) {
  std::string text = std::string(reg_user) + "@" + reg_srv;
  if (is_default) text += kOutgoingMark;
  return std::string(cut_utf8(text, kItemTextMax));
}

tv_config_acnt::tv_config_acnt() : Dialog(account_page_template()) { build_message_map(); }

void tv_config_acnt::build_message_map() {
  message_map()
      .on(ui::Notify::Clicked, IDC_ACCOUNT_APPLY, [this] { OnBnClickedApply(); })
      .on(ui::Notify::Clicked, IDC_ACCOUNT_OUTGOING, [this] { OnBnClickedOutgoing(); })
      .on(ui::Notify::SelectionChanged, IDC_ACCOUNT_LIST, [this] { OnCbnSelchangeAccounts(); })
      .on(ui::Notify::Clicked, IDC_ACCOUNT_ADD, [this] { OnBnClickedAdd(); })
      .on(ui::Notify::Clicked, IDC_ACCOUNT_CANCEL, [this] { OnBnClickedCancel(); })
      .on(ui::Notify::Clicked, IDC_ACCOUNT_DEL, [this] { OnBnClickedDel(); })
      .on(ui::Notify::Clicked, IDC_ACCOUNT_HELP, [this] { OnBnClickedHelp(); });
}

// ---------------------------------------------------------------------------------------
// The list

int tv_config_acnt::selected_slot() const {
  const ui::ComboBox* list = combo_box(IDC_ACCOUNT_LIST);
  if (list == nullptr || list->cur_sel() < 0) return -1;
  // The item data is the slot index, not the list position. With slots 0 and 2 filled, the items 0
  // and 1 carry 0 and 2.
  const qint64 slot_index = list->item_data(list->cur_sel());
  // A value out of range counts as no selection.
  return slot_index >= 0 && slot_index < kAccountSlotCount ? static_cast<int>(slot_index) : -1;
}

void tv_config_acnt::add_item(int slot_index) {
  ui::ComboBox* list = combo_box(IDC_ACCOUNT_LIST);
  if (list == nullptr) return;
  const AccountSlot& slot = slot_at(slot_index);
  const std::string text = account_item_text(slot.reg_user.c_str(), slot.reg_srv.c_str(), slot.is_default);
  // The data goes on the index that add_string returns, wherever the item lands.
  const int index = list->add_string(QString::fromStdString(text));
  list->set_item_data(index, slot_index);
}

// Removes an item and leaves nothing selected, as a list does after it loses its selection.
void tv_config_acnt::delete_item(int index) {
  ui::ComboBox* list = combo_box(IDC_ACCOUNT_LIST);
  if (list == nullptr) return;
  {
    // Signals are blocked so that removing the item does not reach OnCbnSelchangeAccounts and load
    // another slot into the fields.
    const QSignalBlocker quiet(list);
    list->removeItem(index);
  }
  // With the selection at -1, selected_slot gives -1, so the fields keep their text.
  list->set_cur_sel(-1);
}

void tv_config_acnt::FillAccountList() {
  ui::ComboBox* list = combo_box(IDC_ACCOUNT_LIST);
  if (list == nullptr) return;
  list->reset_content();
  int to_select = 0;
  for (int slot_index = 0; slot_index < kAccountSlotCount; ++slot_index) {
    const AccountSlot& slot = slot_at(slot_index);
    // A slot with no server is treated as empty and gets no item.
    if (slot.reg_srv.empty()) continue;
    add_item(slot_index);
    // The item just added is the last one. The first item is selected when no slot is the default.
    if (slot.is_default) to_select = list->count() - 1;
  }
  list->set_cur_sel(to_select);
  OnCbnSelchangeAccounts();
}

// ---------------------------------------------------------------------------------------
// Handlers

bool tv_config_acnt::OnInitDialog() {
  skin_page();
  // Set before FillAccountList, so these defaults remain for a new account when there is no slot
  // to load.
  set_item_text(IDC_ACCOUNT_TIMEOUT, kDefaultTimeout);
  check_item(IDC_ACCOUNT_ENABLE, true);
  FillAccountList();
  set_timer(TIMER_ACCOUNT_STATUS, kAccountStatusPeriodMs);
  return true;
}

void tv_config_acnt::skin_page() {
  using namespace skin;
  SkinSE_Init(this, 1);
  SkinSE_Attach(this, "OtherDlg");
  SkinSE_Button_SetLogoPng(item(IDC_ACCOUNT_ADD), "add.png", "add.png", 0, 1);
  SkinSE_Button_SetLogoPng(item(IDC_ACCOUNT_DEL), "del.png", "del.png", 0, 1);
  SkinSE_Button_SetLogoPng(item(IDC_ACCOUNT_OUTGOING), "default.png", "default.png", 0, 1);
  SkinSE_Button_SetLogoPng(item(IDC_ACCOUNT_APPLY), "save.png", "save.png", 0, 1);
}

// With no selection the fields are left alone, so the cleared fields after Add survive.
void tv_config_acnt::OnCbnSelchangeAccounts() {
  const int slot_index = selected_slot();
  if (slot_index < 0) return;
  const AccountSlot& slot = slot_at(slot_index);
  set_item_text(IDC_ACCOUNT_SERVER, slot.reg_srv.view());
  set_item_text(IDC_ACCOUNT_NUMBER, slot.reg_user.view());
  set_item_text(IDC_ACCOUNT_PASSWORD, slot.reg_pwd.view());
  set_item_text(IDC_ACCOUNT_TIMEOUT, slot.reg_timeout.view());
  check_item(IDC_ACCOUNT_ENABLE, slot.is_enable);
  set_item_text(IDC_ACCOUNT_STATUS, slot.status.view());
}

void tv_config_acnt::OnBnClickedAdd() {
  // Clearing the selection makes Apply take a free slot rather than overwrite the selected one.
  if (ui::ComboBox* list = combo_box(IDC_ACCOUNT_LIST)) list->set_cur_sel(-1);
  for (const int id : {IDC_ACCOUNT_SERVER, IDC_ACCOUNT_NUMBER, IDC_ACCOUNT_PASSWORD, IDC_ACCOUNT_STATUS}) {
    set_item_text(id, "");
  }
  set_item_text(IDC_ACCOUNT_TIMEOUT, kDefaultTimeout);
  check_item(IDC_ACCOUNT_ENABLE, true);
}

void tv_config_acnt::OnBnClickedApply() {
  const std::string server(cut_utf8(item_text(IDC_ACCOUNT_SERVER), kServerMax));
  const std::string number(cut_utf8(item_text(IDC_ACCOUNT_NUMBER), kNumberMax));
  const std::string password(cut_utf8(item_text(IDC_ACCOUNT_PASSWORD), kPasswordMax));
  const std::string timeout(cut_utf8(item_text(IDC_ACCOUNT_TIMEOUT), kTimeoutMax));
  // Nothing is saved without both a server and a number.
  if (server.empty() || number.empty()) return;

  AppState& state = app_state();
  int slot_index = selected_slot();
  if (slot_index >= 0) {
    // delete_item clears the selection, which is why slot_index was read first. The edited slot
    // gets a new item at the end of the list.
    delete_item(combo_box(IDC_ACCOUNT_LIST)->cur_sel());
    AccountSlot& slot = slot_at(slot_index);
    if (slot.acc_id != kNoHandle) ua::acc_del(slot.acc_id);
    slot.acc_id = kNoHandle;
  } else {
    // The first slot without a server is used. With slots 0 and 1 in use, slot 2 is taken.
    for (int index = 0; index < kAccountSlotCount && slot_index < 0; ++index) {
      if (slot_at(index).reg_srv.empty()) slot_index = index;
    }
    if (slot_index < 0) {
      ui::app_message_box(kCantAddMore, ui::mb::kOk);
      return;
    }
  }
  // The slot's earlier registration is over: a retry still waiting for it would re-add an
  // account beside the one added here.
  cancel_registration_retry(slot_index);

  AccountSlot& slot = slot_at(slot_index);
  slot.label_user = number;
  slot.reg_user = number;
  slot.reg_pwd = password;
  slot.reg_srv = server;
  slot.reg_timeout = timeout;
  slot.is_enable = is_item_checked(IDC_ACCOUNT_ENABLE);
  // The slot starts offline. Dialling uses a default slot only once its online flag is set.
  slot.online = false;
  add_item(slot_index);

  if (slot.is_enable) {
    // If registration gives no id, the slot keeps kNoHandle but its status still reads
    // "Registering..".
    const int32_t acc_id = register_account(slot);
    if (acc_id != kNoHandle) {
      slot.acc_id = acc_id;
      // default_slot is only pointed at this slot when registration gave it an id.
      if (slot.is_default) state.default_slot = slot_index;
    }
    slot.status = "Registering..";
  } else {
    slot.status = "Disabled";
  }

  ui::ComboBox* list = combo_box(IDC_ACCOUNT_LIST);
  // The applied slot's item is the last one, so the selection follows it.
  list->set_cur_sel(list->count() - 1);
  set_item_text(IDC_ACCOUNT_STATUS, slot.status.view());
  // The only account is made the outgoing one. Without an id, this shows the not-online message
  // instead.
  if (list->count() == 1) OnBnClickedOutgoing();
}

void tv_config_acnt::OnBnClickedOutgoing() {
  const int slot_index = selected_slot();
  if (slot_index < 0) return;
  AppState& state = app_state();
  // The check needs an account id from registration; it does not look at the online flag.
  if (slot_at(slot_index).acc_id == kNoHandle) {
    ui::app_message_box(kNotOnline, ui::mb::kOk);
    return;
  }
  // Exactly one slot stays default, and the list is rebuilt to move the mark.
  for (AccountSlot& slot : state.account_slots) slot.is_default = false;
  slot_at(slot_index).is_default = true;
  state.default_slot = slot_index;
  FillAccountList();
}

void tv_config_acnt::OnBnClickedDel() {
  ui::ComboBox* list = combo_box(IDC_ACCOUNT_LIST);
  const int slot_index = selected_slot();
  if (list == nullptr || slot_index < 0) return;
  if (message_box(kDeleteQuestion, "", ui::mb::kYesNo | ui::mb::kIconQuestion) != ui::kIdYes) return;

  delete_item(list->cur_sel());
  cancel_registration_retry(slot_index);
  AccountSlot& slot = slot_at(slot_index);
  if (slot.acc_id != kNoHandle) ua::acc_del(slot.acc_id);
  slot.clear();
  slot.acc_id = kNoHandle;

  // Once the last account is deleted, the page is left ready for a new one.
  if (list->count() == 0) {
    OnBnClickedAdd();
    return;
  }
  list->set_cur_sel(0);
  // A single remaining account becomes the outgoing one.
  if (list->count() == 1) {
    OnBnClickedOutgoing();
  } else {
    OnCbnSelchangeAccounts();
  }
}

void tv_config_acnt::OnBnClickedCancel() {
  ui::ComboBox* list = combo_box(IDC_ACCOUNT_LIST);
  // Cancel drops the edits by reloading the selected slot, choosing the first item when Add had
  // cleared the selection.
  if (list != nullptr && list->cur_sel() < 0) list->set_cur_sel(0);
  OnCbnSelchangeAccounts();
}

void tv_config_acnt::OnTimer(int id) {
  // Only shows the status text; this page never updates it.
  if (id != TIMER_ACCOUNT_STATUS) return;
  const int slot_index = selected_slot();
  if (slot_index >= 0) set_item_text(IDC_ACCOUNT_STATUS, slot_at(slot_index).status.view());
}

void tv_config_acnt::OnClose() {
  // The timer is stopped before the dialog closes, so OnTimer no longer refreshes the status.
  kill_timer(TIMER_ACCOUNT_STATUS);
  Dialog::on_close();
}

void tv_config_acnt::OnBnClickedHelp() { ui::app_message_box(kHelpText, ui::mb::kIconInformation); }

}  // namespace tvx::app
