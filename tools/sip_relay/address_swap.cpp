/*
 * Rewrites endpoint texts in the header lines of a SIP message and copies everything from the
 * first empty line onward unchanged. swap_header_endpoints cuts the message at each '\n', passes
 * Authorization and Proxy-Authorization lines through untouched, and hands every other line to
 * swap_in_line. swap_in_line appends to the same output string.
 */
#include "tools/sip_relay/address_swap.h"

#include <cctype>
#include <strings.h>

namespace tvx::tools {
namespace {

bool is_digest_header(std::string_view line) {
  for (std::string_view name : {"Authorization:", "Proxy-Authorization:"}) {
    if (line.size() >= name.size() && strncasecmp(line.data(), name.data(), name.size()) == 0) {
      return true;
    }
  }
  return false;
}

bool is_endpoint_char(char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; }

// One header line (its end of line included), every endpoint of swaps replaced.
void swap_in_line(std::string_view line, const std::vector<EndpointSwap>& swaps, std::string& out) {
  size_t i = 0;
  while (i < line.size()) {
    bool swapped = false;
    if (i == 0 || !is_endpoint_char(line[i - 1])) {
      for (const auto& [from, to] : swaps) {
        if (from.empty() || line.compare(i, from.size(), from) != 0) continue;
        size_t end = i + from.size();
        // A match followed by a digit is skipped, so ":5070" does not match the start of ":50701".
        if (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) continue;
        out += to;
        // Scanning resumes after the inserted text, so with swaps A→B and B→C an A becomes B,
        // never C.
        i = end;
        swapped = true;
        break;
      }
    }
    if (!swapped) out += line[i++];
  }
}

}  // namespace

std::string swap_header_endpoints(std::string_view message, const std::vector<EndpointSwap>& swaps) {
  std::string out;
  out.reserve(message.size() + 64);
  size_t pos = 0;
  while (pos < message.size()) {
    size_t eol = message.find('\n', pos);
    size_t next = eol == std::string_view::npos ? message.size() : eol + 1;
    std::string_view line = message.substr(pos, next - pos);
    bool blank = line == "\r\n" || line == "\n";
    if (blank) {
      out += message.substr(pos);  // the empty line and the body
      return out;
    }
    if (is_digest_header(line)) {
      out += line;
    } else {
      swap_in_line(line, swaps, out);
    }
    pos = next;
  }
  return out;
}

}  // namespace tvx::tools
