#pragma once
// The Extension page inside a host window while the main window runs with the real stack,
// and the user's actions on the page.
#include <functional>
#include <string>
#include <vector>

#include "app/configure/account_page.h"
#include "app/shell/register_account.h"
#include "tests/app/window_fixture.h"

namespace tvx::app::testing {

// What the page's fields show.
struct PageFields {
  std::string server;
  std::string number;
  std::string password;
  std::string timeout;
  bool enable = false;

  friend bool operator==(const PageFields&, const PageFields&) = default;
  friend std::ostream& operator<<(std::ostream& out, const PageFields& fields) {
    return out << "{" << fields.server << ", " << fields.number << ", " << fields.password << ", " << fields.timeout
               << ", " << (fields.enable ? "enabled" : "disabled") << "}";
  }
};

// The fields as Add leaves them.
inline PageFields fields_after_add() { return {"", "", "", "60", true}; }

inline void type_fields(tv_config_acnt& page, const PageFields& fields) {
  page.set_item_text(IDC_ACCOUNT_SERVER, fields.server);
  page.set_item_text(IDC_ACCOUNT_NUMBER, fields.number);
  page.set_item_text(IDC_ACCOUNT_PASSWORD, fields.password);
  page.set_item_text(IDC_ACCOUNT_TIMEOUT, fields.timeout);
  page.check_item(IDC_ACCOUNT_ENABLE, fields.enable);
}

inline PageFields shown_fields(const tv_config_acnt& page) {
  return {page.item_text(IDC_ACCOUNT_SERVER), page.item_text(IDC_ACCOUNT_NUMBER),
          page.item_text(IDC_ACCOUNT_PASSWORD), page.item_text(IDC_ACCOUNT_TIMEOUT),
          page.is_item_checked(IDC_ACCOUNT_ENABLE)};
}

// A click as the user makes it (the hidden Cancel button too).
inline void click(tv_config_acnt& page, int id) { page.button(id)->click(); }

// The user picks an item of the extension list.
inline void choose_item(tv_config_acnt& page, int index) {
  page.combo_box(IDC_ACCOUNT_LIST)->set_cur_sel(index);
  page.notify(ui::NotifyInfo{ui::Notify::SelectionChanged, IDC_ACCOUNT_LIST, -1, {}});
}

inline std::vector<std::string> list_items(const tv_config_acnt& page) {
  std::vector<std::string> items;
  const ui::ComboBox* list = page.combo_box(IDC_ACCOUNT_LIST);
  for (int index = 0; index < list->count(); ++index) items.push_back(list->itemText(index).toStdString());
  return items;
}

inline int selected_item(const tv_config_acnt& page) { return page.combo_box(IDC_ACCOUNT_LIST)->cur_sel(); }

// A filled slot as start-up leaves it: an enabled one registered with the stack.
inline void fill_slot(int index, const std::string& user, const std::string& server, bool enabled, bool is_default) {
  AccountSlot& slot = app_state().account_slots[static_cast<std::size_t>(index)];
  slot.clear();
  slot.reg_srv = server;
  slot.reg_user = user;
  slot.label_user = user;
  slot.reg_pwd = "pw" + user;
  slot.reg_timeout = "60";
  slot.is_enable = enabled;
  slot.is_default = is_default;
  if (enabled) {
    slot.acc_id = register_account(slot);
    slot.status = "Registering..";
  } else {
    slot.status = "Disabled";
  }
  if (is_default) app_state().default_slot = index;
}

class ExtensionPageTest : public WindowTest {
 protected:
  // Runs the main window; inside it, `body` gets the Extension page, created as a child of
  // a host window the size of the Configure dialog and shown, as Configure shows it.
  void with_page(const std::function<void(tv_config_acnt&)>& body,
                 const std::function<void()>& before_page = [] {}) {
    run_window([&](Tarnvox_Main&) {
      before_page();
      ui::Dialog host(ui::DialogTemplate{});
      host.resize(540, 340);
      tv_config_acnt page;
      ASSERT_TRUE(page.create(&host));
      page.move(20, 50);
      page.show_window(ui::ShowCommand::Show);
      host.show();
      boxes_.clear();
      body(page);
      page.destroy_window();
    });
  }
};

}  // namespace tvx::app::testing
