#pragma once
// Which call a report or a handler acts on, and each call's history row-id cell. Call ids
// are reused by the stack, so a call is named by its id and its serial together. UI thread.
#include <cstdint>
#include <optional>

#include "stack/ua/ua.h"

namespace tvx::app {

// True when id and serial name the window's current call.
bool is_current_call(int call_id, uint64_t serial);
// Makes the call current, or (-1, 0) none.
void set_current_call(int call_id, uint64_t serial);

// The stack's information of the call when the id still names the call of this serial and
// it has not ended; nothing otherwise. Hold ua::ApiLock across this check and whatever
// acts on the call, so that the id cannot pass to a newer call in between.
std::optional<ua::CallInfo> live_call(int call_id, uint64_t serial);

// Gives the call its row-id cell and attaches the cell to it as its user data. A call
// without a row id (the insert failed, or the id does not fit 32 bits) gets no cell.
void attach_row_id(int call_id, uint64_t serial, std::optional<int32_t> row_id);
// The row id in the call's cell; nothing when it has none (or it was released).
std::optional<int32_t> row_id_of(uint64_t serial);
// Frees the call's cell once its end is reported; later reads find nothing.
void release_row_id(uint64_t serial);

}  // namespace tvx::app
