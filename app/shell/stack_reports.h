#pragma once
// What the stack's four callbacks report, as a snapshot taken on the thread that made the
// report, and the handlers that act on it on the UI thread.
#include <cstdint>

#include "stack/ua/ua.h"

namespace tvx::app {

struct CallReport {
  int acc_id = -1;  // incoming calls only
  int call_id = -1;
  bool has_info = false;  // false when the stack could not give the call's information
  ua::CallInfo info;
  std::intptr_t user_data = 0;  // the call's history row-id cell, 0 for none
};

struct RegReport {
  int acc_id = -1;
  bool has_info = false;  // false when the stack could not give the account's information
  ua::AccountInfo info;   // its serial names the account the report was made for
};

// UI thread. Each runs exactly once per report of the stack.
void handle_incoming_call(const CallReport& report);
void handle_call_state(const CallReport& report);
void handle_call_media_state(const CallReport& report);
void handle_reg_state(const RegReport& report);

}  // namespace tvx::app
