// Reading format tokens and their rtpmap/fmtp attributes; trimming a line to some formats.
#include <algorithm>
#include <cctype>

#include "stack/sip/sdp_negotiator.h"

namespace tvx::sip::sdp {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_space(char c) { return c == ' ' || c == '\t'; }

// Splits "<format> <rest>" and returns rest when the first word is the format.
std::optional<std::string_view> value_for_format(std::string_view value, std::string_view format) {
  std::size_t end = 0;
  while (end < value.size() && !is_space(value[end])) ++end;
  // The whole first word must match. For format "0", "0 PCMU/8000" gives "PCMU/8000", while "08
  // G726/8000" gives nothing.
  if (value.substr(0, end) != format) return std::nullopt;
  while (end < value.size() && is_space(value[end])) ++end;
  return value.substr(end);
}

std::optional<std::string_view> attribute_for_format(const MediaLine& line, std::string_view name,
                                                     std::string_view format) {
  // The first attribute of that name whose leading word is the format wins, and later duplicates
  // are ignored.
  for (const Attribute& a : line.attributes) {
    if (a.name != name) continue;
    if (auto rest = value_for_format(a.value, format)) return rest;
  }
  return std::nullopt;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && (is_space(s.back()) || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

bool is_format_attribute(const Attribute& a) { return a.name == "rtpmap" || a.name == "fmtp"; }

std::string_view first_word(std::string_view value) {
  std::size_t end = 0;
  while (end < value.size() && !is_space(value[end])) ++end;
  return value.substr(0, end);
}

}  // namespace

// Reads the leading digits and ignores whatever follows them: "96abc" gives 96, while "x96" gives
// nothing.
std::optional<unsigned> payload_number(std::string_view token) {
  if (token.empty() || !is_digit(token.front())) return std::nullopt;
  constexpr unsigned kCap = 1000000;  // far above any payload type; keeps the sum from wrapping
  unsigned value = 0;
  for (char c : token) {
    if (!is_digit(c)) break;
    // Once value reaches kCap it stops growing, so "99999999" stops at 9999999 and then returns
    // 1000000.
    if (value < kCap) value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return std::min(value, kCap);
}

std::optional<Rtpmap> find_rtpmap(const MediaLine& line, std::string_view format) {
  auto rest = attribute_for_format(line, "rtpmap", format);
  if (!rest) return std::nullopt;
  std::string_view text = trim(*rest);
  const std::size_t slash = text.find('/');
  // A missing encoding name or a missing slash makes the whole rtpmap unusable.
  if (slash == 0 || slash == std::string_view::npos) return std::nullopt;
  Rtpmap map;
  map.encoding = std::string(text.substr(0, slash));
  // Example: "PCMU/8000" gives clock 8000 and no channels, and "opus/48000/2" gives clock 48000
  // and channels "2".
  std::string_view clock = text.substr(slash + 1);
  const std::size_t slash2 = clock.find('/');
  if (slash2 != std::string_view::npos) {
    map.channels = std::string(trim(clock.substr(slash2 + 1)));
    clock = clock.substr(0, slash2);
  }
  clock = trim(clock);
  // A clock rate containing any non-digit, such as "8000x", rejects the whole map rather than
  // reading its digits.
  if (clock.empty() || !std::all_of(clock.begin(), clock.end(), is_digit)) return std::nullopt;
  map.clock_rate = payload_number(clock).value_or(0);
  return map;
}

std::optional<std::string> find_fmtp(const MediaLine& line, std::string_view format) {
  auto rest = attribute_for_format(line, "fmtp", format);
  if (!rest) return std::nullopt;
  return std::string(trim(*rest));
}

// The format list is replaced as a whole. The rtpmap and fmtp attributes of dropped formats are
// removed, and every other attribute is kept.
MediaLine keep_formats(const MediaLine& local, const std::vector<std::string>& formats) {
  MediaLine out = local;
  out.formats = formats;
  auto kept = [&](std::string_view f) { return std::find(formats.begin(), formats.end(), f) != formats.end(); };
  std::erase_if(out.attributes, [&](const Attribute& a) { return is_format_attribute(a) && !kept(first_word(a.value)); });
  return out;
}

// Compares characters through tolower; strings of different lengths never match.
bool equals_ignore_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

namespace {

// When several direction attributes are present, the first one listed wins.
std::optional<media::Direction> declared_direction(const std::vector<Attribute>& attributes) {
  for (const Attribute& a : attributes) {
    if (a.name == "sendrecv") return media::Direction::SendRecv;
    if (a.name == "sendonly") return media::Direction::SendOnly;
    if (a.name == "recvonly") return media::Direction::RecvOnly;
    if (a.name == "inactive") return media::Direction::Inactive;
  }
  return std::nullopt;
}

}  // namespace

// A line's own direction overrides the session's; with neither present, the result is sendrecv.
media::Direction line_direction(const Session& session, const MediaLine& line) {
  if (auto d = declared_direction(line.attributes)) return *d;
  return declared_direction(session.attributes).value_or(media::Direction::SendRecv);
}

}  // namespace tvx::sip::sdp
