#pragma once
// The system's own SDP rules: the session name of every local SDP, and the formats an
// answer lists (every static payload type the offer shares with the local line, in the
// offer's order; a dynamic codec only when no codec came before it).
#include <string_view>

#include "stack/sip/sdp_negotiator.h"

namespace tvx::sdp_rules {

// The session name ("s=" line) of every SDP we write.
inline constexpr std::string_view STR_SDP_NAME = "rtpmedia";

// Selects the formats of the answer to one offered media line against the local line.
// Returns 0 and fills *answer, or kMediaErrSdpMissingRtpmap, kMediaErrSdpNegNoAnswerCodec,
// kMediaErrSdpNegNoAnswerUnknown.
base::status_t match_offer(const sip::sdp::MediaLine& offer, const sip::sdp::MediaLine& local,
                           sip::sdp::MediaLine* answer);

// Puts both rules into the stack; call once while the stack is created.
void install();

}  // namespace tvx::sdp_rules
