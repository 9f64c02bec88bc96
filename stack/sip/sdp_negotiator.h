#pragma once
// SDP offer/answer for one audio media line, on oSIP's SDP parser. The SIP layer calls it
// when it builds an offer, answers a remote offer, or receives the answer to its offer;
// the negotiated result is the stream's parameters.
//
// Two rules are replaceable from outside the stack: the session name of every local SDP,
// and the selection of the formats of an answered media line.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stack/base/status.h"
#include "stack/media/endpoint.h"

namespace tvx::sip::sdp {

using base::status_t;

struct Attribute {
  std::string name;   // "rtpmap", "fmtp", "sendrecv", "ptime" ...
  std::string value;  // "18 G729/8000"; empty for flag attributes
};

// One media line ("m=") with its own attributes.
struct MediaLine {
  std::string media = "audio";
  uint16_t port = 0;
  std::string proto = "RTP/AVP";
  std::vector<std::string> formats;  // format tokens as written
  std::string connection_addr;       // the line's own c= address, empty when none
  std::vector<Attribute> attributes;
};

struct Session {
  uint64_t session_id = 0;
  uint64_t session_version = 0;
  std::string origin_user = "-";
  std::string origin_addr;
  std::string name;             // "s=" line
  std::string connection_addr;  // session-level c= address
  std::vector<Attribute> attributes;
  std::vector<MediaLine> media;
};

// Parses an SDP body; kMediaErrSdpInvalid when it is not valid SDP.
status_t parse(const std::string& text, Session* out);
// Prints a session as SDP text with CRLF line ends.
std::string print(const Session& session);

// The answer's format selection for one offered media line against the local media line.
// Returns 0 and fills *answer, or a failure status (no suitable codec, missing rtpmap ...).
using FormatSelector = std::function<status_t(const MediaLine& offer, const MediaLine& local, MediaLine* answer)>;

// Replaceable rules; the defaults are the stack's own (a one-codec answer, session name "-").
void set_session_name(std::string name);
const std::string& session_name();
void set_format_selector(FormatSelector selector);  // an empty function restores the default
status_t select_formats(const MediaLine& offer, const MediaLine& local, MediaLine* answer);
status_t default_select_formats(const MediaLine& offer, const MediaLine& local, MediaLine* answer);

// The local SDP of a call: one audio line with the codecs in the given (priority) order,
// then telephone-event 101; session name from session_name().
Session create_local(const std::vector<media::CodecInfo>& codecs, const std::string& local_addr, uint16_t rtp_port,
                     uint64_t session_id, uint64_t session_version);

// Answers a remote offer against our local SDP; kMediaErrSdpNegNoAnswerCodec (or the last
// line's failure) when no media line can be answered. *stream gets the negotiated stream.
status_t create_answer(const Session& offer, const Session& local, Session* answer, media::StreamParams* stream);

// Completes our offer with the remote answer.
status_t process_answer(const Session& local_offer, const Session& answer, media::StreamParams* stream);

// Helpers over media lines, shared by the stack's own rules and the rules installed from
// outside the stack.

// The telephone-event payload type of every local SDP.
inline constexpr unsigned kTelephoneEventPt = 101;
// The most formats one media line of an answer carries.
inline constexpr std::size_t kMaxFormats = 32;

// One parsed rtpmap attribute: "<format> <encoding>/<clock rate>[/<channels>]".
struct Rtpmap {
  std::string encoding;
  unsigned clock_rate = 0;
  std::string channels;  // as written, empty when absent
};

// The number a format token stands for: the value of its leading decimal digits
// (saturating far above any payload type); nullopt when the token does not begin with a digit.
std::optional<unsigned> payload_number(std::string_view token);
// The rtpmap of a format on a line; nullopt when the line has none or it cannot be read.
std::optional<Rtpmap> find_rtpmap(const MediaLine& line, std::string_view format);
// The fmtp parameters of a format on a line; nullopt when the line has none.
std::optional<std::string> find_fmtp(const MediaLine& line, std::string_view format);
// The answer line built from a local line: the given formats, in that order, and no others;
// the rtpmap and fmtp attributes of the removed formats are dropped as well.
MediaLine keep_formats(const MediaLine& local, const std::vector<std::string>& formats);
// Case-insensitive ASCII comparison (encoding names, transports).
bool equals_ignore_case(std::string_view a, std::string_view b);
// The direction a line declares: its own attribute, else the session's, else sendrecv.
media::Direction line_direction(const Session& session, const MediaLine& line);

}  // namespace tvx::sip::sdp
