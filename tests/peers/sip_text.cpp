/*
 * Reads and builds SIP text for the tests: the head is the lines before the first blank line with
 * CR removed, headers are found by name ignoring case, make_response echoes a request's dialog
 * headers into a bodiless reply, and make_options builds a probe whose only varying part is
 * derived from its Call-ID.
 */
#include "tests/peers/sip_text.h"

#include <strings.h>

#include <array>
#include <cstdio>
#include <functional>
#include <sstream>

namespace tvx::peers {
namespace {

std::vector<std::string> lines_of_head(const std::string& message) {
  std::vector<std::string> lines;
  std::istringstream in(message);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The blank line ends the head, so body lines are never searched.
    if (line.empty()) break;
    lines.push_back(line);
  }
  return lines;
}

std::string trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  size_t last = text.find_last_not_of(" \t");
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

}  // namespace

std::vector<std::string> header_lines(const std::string& message, const std::string& name) {
  std::vector<std::string> found;
  std::vector<std::string> lines = lines_of_head(message);
  // Index 0 is the start line; lines without a colon are skipped, and whole lines are returned in
  // message order.
  for (size_t i = 1; i < lines.size(); ++i) {
    size_t colon = lines[i].find(':');
    if (colon == std::string::npos) continue;
    std::string line_name = trim(lines[i].substr(0, colon));
    if (strcasecmp(line_name.c_str(), name.c_str()) == 0) found.push_back(lines[i]);
  }
  return found;
}

std::string header_value(const std::string& message, const std::string& name) {
  std::vector<std::string> lines = header_lines(message, name);
  // An absent header and an empty one both give the empty string.
  if (lines.empty()) return {};
  return trim(lines[0].substr(lines[0].find(':') + 1));
}

std::string start_line(const std::string& message) {
  std::vector<std::string> lines = lines_of_head(message);
  return lines.empty() ? std::string() : lines[0];
}

std::string make_response(const std::string& request, const std::string& status, const std::string& extra_headers,
                          const std::string& to_tag) {
  std::string response = "SIP/2.0 " + status + "\r\n";
  // Every Via is copied in order; a tag is added to To only when it has none. extra_headers is
  // appended raw, so each of its lines needs its own CRLF.
  for (const auto& via : header_lines(request, "Via")) response += via + "\r\n";
  response += "From: " + header_value(request, "From") + "\r\n";
  std::string to = header_value(request, "To");
  if (to.find(";tag=") == std::string::npos) to += ";tag=" + to_tag;
  response += "To: " + to + "\r\n";
  response += "Call-ID: " + header_value(request, "Call-ID") + "\r\n";
  response += "CSeq: " + header_value(request, "CSeq") + "\r\n";
  response += extra_headers;
  response += "Content-Length: 0\r\n\r\n";
  return response;
}

std::string make_options(uint16_t to_port, uint16_t from_port, const std::string& call_id) {
  // Branch and tag of a fixed length, so that only the Call-ID changes the message's length.
  std::array<char, 17> unique{};
  // 16 zero-padded hex digits fit the 17-byte buffer with its NUL; the same Call-ID gives the same
  // branch and tag.
  std::snprintf(unique.data(), unique.size(), "%016zx", std::hash<std::string>{}(call_id));
  std::string from = "127.0.0.1:" + std::to_string(from_port);
  std::string to = "127.0.0.1:" + std::to_string(to_port);
  return "OPTIONS sip:agent@" + to + " SIP/2.0\r\n" +
         "Via: SIP/2.0/UDP " + from + ";branch=z9hG4bK" + unique.data() + ";rport\r\n" +
         "Max-Forwards: 70\r\n"
         "From: <sip:raw@" + from + ">;tag=raw" + unique.data() + "\r\n" +
         "To: <sip:agent@" + to + ">\r\n" +
         "Call-ID: " + call_id + "\r\n" +
         "CSeq: 1 OPTIONS\r\n"
         "Accept: application/sdp\r\n"
         "Content-Length: 0\r\n\r\n";
}

}  // namespace tvx::peers
