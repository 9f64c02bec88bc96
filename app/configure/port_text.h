#pragma once
// A port number typed into the Advanced page.
#include <cstdint>
#include <string_view>

namespace tvx::app {

// The decimal number at the start of the text as the C library's text-to-integer
// conversion reads it (leading white space, an optional sign, then digits up to the first
// other character; no digits gives 0), kept to its low 16 bits. A number beyond the signed
// 32-bit range is taken as that range's nearest end first. A result of 0 gives
// default_port.
uint16_t port_from_text(std::string_view text, uint16_t default_port);

}  // namespace tvx::app
