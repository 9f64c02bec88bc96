// Printing our session structure as SDP text.
#include <string>

#include "stack/sip/sdp_negotiator.h"

namespace tvx::sip::sdp {
namespace {

// Any address holding a colon is typed IP6 and every other one IP4, so an empty address also gives
// IP4.
std::string addr_type(const std::string& addr) { return addr.find(':') == std::string::npos ? "IP4" : "IP6"; }

void print_attributes(const std::vector<Attribute>& attributes, std::string* out) {
  for (const Attribute& a : attributes) {
    *out += "a=" + a.name;
    // Flag attributes, whose value is empty, print as "a=name" with no colon.
    if (!a.value.empty()) *out += ":" + a.value;
    *out += "\r\n";
  }
}

void print_connection(const std::string& addr, std::string* out) {
  // An empty address prints no c= line at all, at session or media level.
  if (!addr.empty()) *out += "c=IN " + addr_type(addr) + " " + addr + "\r\n";
}

// SDP forbids empty fields; "-" stands in for a missing value.
const std::string& or_dash(const std::string& s) {
  static const std::string kDash = "-";
  return s.empty() ? kDash : s;
}

}  // namespace

std::string print(const Session& session) {
  // The o= address falls back to the session's c= address; when both are empty the line carries
  // IP4 and "-".
  const std::string& origin_addr = session.origin_addr.empty() ? session.connection_addr : session.origin_addr;
  std::string out = "v=0\r\n";
  out += "o=" + or_dash(session.origin_user) + " " + std::to_string(session.session_id) + " " +
         std::to_string(session.session_version) + " IN " + addr_type(origin_addr) + " " + or_dash(origin_addr) + "\r\n";
  out += "s=" + or_dash(session.name) + "\r\n";
  print_connection(session.connection_addr, &out);
  // Timing is always printed as "t=0 0", whatever the session holds.
  out += "t=0 0\r\n";
  print_attributes(session.attributes, &out);
  for (const MediaLine& m : session.media) {
    out += "m=" + m.media + " " + std::to_string(m.port) + " " + m.proto;
    for (const std::string& f : m.formats) out += " " + f;
    out += "\r\n";
    // A media line's own c= line follows its m= line and comes before its attributes.
    print_connection(m.connection_addr, &out);
    print_attributes(m.attributes, &out);
  }
  return out;
}

}  // namespace tvx::sip::sdp
