#pragma once
// The call-history dialog (dialog 149): the rows of table history, newest first, narrowed
// by four filter radios; Clear deletes the rows of the checked filter, and Dial, Dial
// External Number and a double-click call a listed number back through the main window's
// number field and Dial.
#include <cstdint>
#include <string>

#include "platform/ui/dialog.h"

namespace tvx::app {

ui::DialogTemplate history_dialog_template();

class tv_history : public ui::Dialog {
 public:
  tv_history();

  // Icon, skin, columns, "All" checked and the first fill.
  bool OnInitDialog();
  // Refills the list and the count line: type 1 outgoing rows, type 2 incoming rows with
  // the answer code `answered`, any other type every row.
  void FillList(int32_t type, uint8_t answered);

  // Handlers of the message map.
  void OnBnClickedAll();
  void OnBnClickedClear();
  void OnNMDblclkList(const ui::NotifyInfo& info);
  void OnBnClickedDialed();
  void OnBnClickedMissed();
  void OnBnClickedAnsweredIn();
  void OnBnClickedDial();
  void OnBnClickedHelp();
  void OnBnClickedDialExternal();

  // The list while the window exists, else null.
  ui::ListView* list() const { return m_list; }

 protected:
  bool on_init_dialog() override { return OnInitDialog(); }

 private:
  void DoDataExchange();
  void build_message_map();
  std::string row_number(int row) const;

  ui::ListView* m_list = nullptr;
};

}  // namespace tvx::app
