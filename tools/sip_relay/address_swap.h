#pragma once
// Swaps endpoint texts ("127.0.0.1:5070") in the header part of a SIP message, all pairs in
// one pass so that a replaced text is never replaced again. The body (after the first empty
// line) and the Authorization / Proxy-Authorization headers, whose digest covers the URI it
// names, stay as they are.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tvx::tools {

using EndpointSwap = std::pair<std::string, std::string>;  // from, to

std::string swap_header_endpoints(std::string_view message, const std::vector<EndpointSwap>& swaps);

}  // namespace tvx::tools
