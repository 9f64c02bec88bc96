#pragma once
// Seams by which code outside the stack takes part in the SIP layer's work without the stack
// knowing it: one at stack creation, one right after an outgoing message is printed, one
// after a received datagram is delimited and before it is parsed.
//
// Hooks are process-wide. Install them before ua::create(); they must not change while a
// stack exists. Each may be left empty.
#include <cstddef>
#include <functional>

#include "stack/base/status.h"

namespace tvx::sip::hooks {

using base::status_t;

// Every outgoing message is printed into a send buffer of this size.
constexpr size_t kTxBufferSize = 2000;

// Runs inside ua::create, after the stack's pool and lock exist and before the SIP endpoint.
using CreateHook = std::function<void()>;

// Rewrites a freshly printed message in place. buffer holds *length printed bytes and has
// room for kTxBufferSize bytes; the stack has checked that *length + headroom + 1 fits, so
// the hook may grow the text by up to headroom bytes and write a NUL after it. Runs once per
// print: retransmissions resend its output. A non-zero result fails the send.
struct TransmitHook {
  size_t headroom = 0;
  std::function<status_t(char* buffer, size_t capacity, size_t* length)> transform;
};

// Sees each received message after the datagram was delimited (leading CR/LF skipped) and
// before parsing. text[*length] is a NUL and the buffer may be rewritten in place; the hook
// may shorten *length (it must not grow it) and should leave a NUL after the new text.
using ReceiveHook = std::function<void(char* text, size_t* length)>;

void set_create_hook(CreateHook hook);
void set_transmit_hook(TransmitHook hook);
void set_receive_hook(ReceiveHook hook);
// Removes all three (tests).
void clear();

// Used by the stack.
void run_create_hook();
const TransmitHook& transmit_hook();
const ReceiveHook& receive_hook();

}  // namespace tvx::sip::hooks
