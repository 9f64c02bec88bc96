#pragma once
// The signalling cipher's three seams in the SIP stack. The application calls install()
// once, before ua::create(); from then on the stack initialises the cipher when it is
// created, enciphers every printed outgoing message with security index 0 and deciphers
// every received message that carries the marker before it is parsed.
#include <cstddef>

#include "stack/base/status.h"

namespace tvx::sipstack {

// The cipher's configuration file, relative to the working directory.
inline constexpr const char* kConfigPath = "./zavuvu_crypto.conf";

// Registers the three seams with the stack.
void install();

// The seams themselves (install() registers these).
// Creation: builds the cipher table and logs the result.
void on_stack_created();
// Transmit: enciphers the printed text in place, index 0; *length grows by 14.
base::status_t encipher_printed(char* buffer, size_t capacity, size_t* length);
// Receive: deciphers a marked message in place; *length shrinks by 14. Anything else,
// including a marked message whose index no entry holds, stays as received.
void decipher_received(char* text, size_t* length);

}  // namespace tvx::sipstack
