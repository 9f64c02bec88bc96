/*
 * Installs the fixed session name and match_offer as the stack's answer format selector.
 */
#include "media/sdp_rules.h"

#include <string>

namespace tvx::sdp_rules {

void install() {
  sip::sdp::set_session_name(std::string(STR_SDP_NAME));
  sip::sdp::set_format_selector(match_offer);
}

}  // namespace tvx::sdp_rules
