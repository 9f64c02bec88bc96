#pragma once
// Small helpers for tests that play a SIP peer by hand over a raw socket.
#include <cstdint>
#include <string>
#include <vector>

namespace tvx::peers {

// Every header line of the message with this name (case-insensitive), as printed.
std::vector<std::string> header_lines(const std::string& message, const std::string& name);
// The value of the first header with this name, trimmed; empty when there is none.
std::string header_value(const std::string& message, const std::string& name);
// The first line of the message.
std::string start_line(const std::string& message);

// A response to request: its Via, From, To (with to_tag added when it has none), Call-ID
// and CSeq, then extra_headers (each ending in "\r\n"), no body.
std::string make_response(const std::string& request, const std::string& status, const std::string& extra_headers = {},
                          const std::string& to_tag = "rawpeer1");

// An OPTIONS request to 127.0.0.1:to_port sent from 127.0.0.1:from_port.
std::string make_options(uint16_t to_port, uint16_t from_port, const std::string& call_id);

}  // namespace tvx::peers
