/*
 * Names each call by the stack's call id together with its serial, because the stack reuses ids,
 * and keeps both in the shared app state. set_current_call and is_current_call store and compare
 * that pair, and live_call checks it again against the stack. attach_row_id puts the call's
 * history row id in a heap cell that the app state owns, keyed by serial, and hands the cell's
 * address to the stack as the call's user data. release_row_id drops the cell.
 */
#include "app/calls/call_identity.h"

#include <memory>

#include "app/store/app_state.h"

namespace tvx::app {

bool is_current_call(int call_id, uint64_t serial) {
  const AppState& state = app_state();
  return call_id != kNoHandle && state.current_call == call_id && state.current_call_serial == serial;
}

void set_current_call(int call_id, uint64_t serial) {
  AppState& state = app_state();
  state.current_call = call_id;
  // With no call the serial is forced to 0, which is also the value that live_call refuses.
  state.current_call_serial = call_id == kNoHandle ? 0 : serial;
}

std::optional<ua::CallInfo> live_call(int call_id, uint64_t serial) {
  // A serial of 0 means the serial could not be read, for example when call_get_info failed after
  // placing a call, so the id cannot be checked.
  if (call_id == kNoHandle || serial == 0) return std::nullopt;
  ua::CallInfo info;
  if (ua::call_get_info(call_id, &info) != base::kSuccess) return std::nullopt;
  // If we hold id 3 with serial 7 and the stack has since given id 3 to a call with serial 8, the
  // result is nothing.
  if (info.serial != serial || info.state == ua::CallState::Disconnected) return std::nullopt;
  return info;
}

void attach_row_id(int call_id, uint64_t serial, std::optional<int32_t> row_id) {
  if (!row_id || serial == 0) return;
  auto cell = std::make_unique<int32_t>(*row_id);
  ua::call_set_user_data(call_id, reinterpret_cast<std::intptr_t>(cell.get()));
  // The map owns the cell and the stack holds only its address. A second attach for the same
  // serial replaces the entry.
  app_state().row_id_cells[serial] = std::move(cell);
}

std::optional<int32_t> row_id_of(uint64_t serial) {
  const auto& cells = app_state().row_id_cells;
  const auto found = cells.find(serial);
  if (found == cells.end() || !found->second) return std::nullopt;
  return *found->second;
}

void release_row_id(uint64_t serial) { app_state().row_id_cells.erase(serial); }

}  // namespace tvx::app
