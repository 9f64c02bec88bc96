// Offer/answer: answering a remote offer against our local SDP, and completing our offer
// with the remote answer. Both end in the parameters of the call's audio stream.
#include <arpa/inet.h>

#include <algorithm>
#include <array>

#include "stack/sip/sdp_negotiator.h"

namespace tvx::sip::sdp {
namespace {

using media::Direction;

constexpr unsigned kMaxRtpPayloadType = 127;

struct StaticCodec {
  unsigned pt;
  const char* encoding;
};
// Static payload types that peers often list without an rtpmap.
constexpr std::array<StaticCodec, 6> kStaticCodecs = {{
    {0, "PCMU"}, {3, "GSM"}, {4, "G723"}, {8, "PCMA"}, {9, "G722"}, {18, "G729"}}};

// The rtpmap of a format, or the well-known mapping of a static payload type.
std::optional<Rtpmap> codec_of(const MediaLine& line, const std::string& format) {
  if (auto map = find_rtpmap(line, format)) return map;
  const auto number = payload_number(format);
  if (!number) return std::nullopt;
  for (const StaticCodec& c : kStaticCodecs) {
    if (c.pt == *number) return Rtpmap{c.encoding, 8000, ""};
  }
  return std::nullopt;
}

bool is_event(const std::optional<Rtpmap>& map) {
  return map && equals_ignore_case(map->encoding, "telephone-event");
}

bool same_codec(const Rtpmap& a, const Rtpmap& b) {
  return equals_ignore_case(a.encoding, b.encoding) && a.clock_rate == b.clock_rate &&
         (a.channels.empty() ? "1" : a.channels) == (b.channels.empty() ? "1" : b.channels);
}

// The format of `line` that stands for the same payload as `format` of `other`: the same
// static number, or an rtpmap naming the same codec. Formats that RTP cannot carry are skipped.
const std::string* counterpart(const MediaLine& line, const MediaLine& other, const std::string& format) {
  const auto number = payload_number(format);
  const auto map = codec_of(other, format);
  for (const std::string& f : line.formats) {
    const auto n = payload_number(f);
    if (!n || *n > kMaxRtpPayloadType) continue;
    if (number && *number < 96 && *n == *number) return &f;
    const auto m = codec_of(line, f);
    if (map && m && same_codec(*map, *m)) return &f;
  }
  return nullptr;
}

bool can_send(Direction d) { return d == Direction::SendRecv || d == Direction::SendOnly; }
bool can_receive(Direction d) { return d == Direction::SendRecv || d == Direction::RecvOnly; }

// Our direction given the far end's and what we allow ourselves.
Direction answer_direction(Direction remote, Direction local) {
  const bool send = can_receive(remote) && can_send(local);
  const bool receive = can_send(remote) && can_receive(local);
  if (send && receive) return Direction::SendRecv;
  if (send) return Direction::SendOnly;
  if (receive) return Direction::RecvOnly;
  return Direction::Inactive;
}

const char* direction_name(Direction d) {
  switch (d) {
    case Direction::SendRecv: return "sendrecv";
    case Direction::SendOnly: return "sendonly";
    case Direction::RecvOnly: return "recvonly";
    case Direction::Inactive: return "inactive";
  }
  return "sendrecv";
}

void set_direction(MediaLine* line, Direction d) {
  std::erase_if(line->attributes, [](const Attribute& a) {
    return a.name == "sendrecv" || a.name == "sendonly" || a.name == "recvonly" || a.name == "inactive";
  });
  line->attributes.push_back({direction_name(d), ""});
}

const std::string& remote_address(const Session& session, const MediaLine& line) {
  return line.connection_addr.empty() ? session.connection_addr : line.connection_addr;
}

// Our RTP transports speak IPv4 only, and a host name would need a lookup that the answer
// cannot wait for: only a dotted IPv4 address can be sent to.
std::optional<in_addr> ipv4_address(const std::string& addr) {
  in_addr parsed{};
  if (::inet_pton(AF_INET, addr.c_str(), &parsed) != 1) return std::nullopt;
  return parsed;
}

// The address 0.0.0.0 is the older form of hold (RFC 3264 section 8.4): neither RTP nor RTCP
// is to be sent to the peer.
bool is_hold_address(const std::string& addr) {
  const auto parsed = ipv4_address(addr);
  return parsed && parsed->s_addr == htonl(INADDR_ANY);
}

// The far end's direction as far as we may act on it: a peer holding with 0.0.0.0 receives
// nothing, whatever its line says.
Direction remote_direction(const Session& remote, const MediaLine& line) {
  const Direction declared = line_direction(remote, line);
  if (!is_hold_address(remote_address(remote, line))) return declared;
  return can_send(declared) ? Direction::SendOnly : Direction::Inactive;
}

bool carries_codec(const MediaLine& line) {
  return std::any_of(line.formats.begin(), line.formats.end(), [&](const std::string& f) {
    const auto number = payload_number(f);
    const auto map = codec_of(line, f);
    return number && *number <= kMaxRtpPayloadType && map && !is_event(map);
  });
}

// Whether a stream can start on an active line facing the far end's line: an address it can
// send to, and a codec besides telephone-event. A failure names what is missing.
status_t check_stream_can_start(const Session& remote, const MediaLine& theirs, const MediaLine& ours) {
  if (!ipv4_address(remote_address(remote, theirs))) return base::kMediaErrSdpNoUsableAddress;
  if (!carries_codec(ours)) return base::kMediaErrSdpNegNoAnswerCodec;
  return base::kSuccess;
}

unsigned channel_count(const Rtpmap& map) {
  const auto n = payload_number(map.channels);
  return n && *n > 0 ? *n : 1;
}

// Fills the stream from the line whose formats are `ours` (the local side's negotiated
// line) facing the far end's line `theirs`; false when no codec is left for it.
bool fill_stream(const Session& remote, const MediaLine& theirs, const MediaLine& ours, Direction direction,
                 media::StreamParams* stream) {
  media::StreamParams& p = *stream;
  p = {};
  p.remote_addr = remote_address(remote, theirs);
  p.remote_rtp_port = theirs.port;
  p.direction = direction;
  bool have_codec = false;
  for (const std::string& f : ours.formats) {
    const auto map = codec_of(ours, f);
    const auto number = payload_number(f);
    if (!number || *number > kMaxRtpPayloadType) continue;
    if (is_event(map)) {
      if (p.rx_event_pt >= 0) continue;
      if (const std::string* peer = counterpart(theirs, ours, f)) {
        p.rx_event_pt = static_cast<int>(*number);
        p.tx_event_pt = static_cast<int>(payload_number(*peer).value_or(*number));
      }
      continue;
    }
    if (have_codec || !map) continue;
    p.encoding = map->encoding;
    p.clock_rate = map->clock_rate;
    p.channels = channel_count(*map);
    p.rx_pt = *number;
    const std::string* peer = counterpart(theirs, ours, f);
    p.tx_pt = peer ? payload_number(*peer).value_or(*number) : *number;
    have_codec = true;
  }
  return have_codec;
}

bool same_kind(const MediaLine& a, const MediaLine& b) {
  return a.media == b.media && equals_ignore_case(a.proto, b.proto);
}

}  // namespace

status_t create_answer(const Session& offer, const Session& local, Session* answer, media::StreamParams* stream) {
  Session out = local;
  out.media.clear();
  std::vector<bool> taken(local.media.size(), false);
  std::vector<int> answered_from(offer.media.size(), -1);  // local line index, -1 declined
  status_t last_failure = base::kMediaErrSdpNegNoAnswerCodec;
  bool any_active = false, any_answered = false;

  for (std::size_t i = 0; i < offer.media.size(); ++i) {
    const MediaLine& offered = offer.media[i];
    MediaLine line;
    for (std::size_t j = 0; j < local.media.size() && answered_from[i] < 0; ++j) {
      if (taken[j] || !same_kind(offered, local.media[j])) continue;
      status_t st = select_formats(offered, local.media[j], &line);
      // Media that cannot start is refused rather than answered with a call that stays silent.
      if (st == base::kSuccess && offered.port != 0) st = check_stream_can_start(offer, offered, line);
      if (st != base::kSuccess) {
        last_failure = st;
        continue;
      }
      taken[j] = true;
      answered_from[i] = static_cast<int>(j);
    }
    if (answered_from[i] < 0) {
      line = offered;  // declined: a copy of the offered line with port 0
      line.port = 0;
    } else {
      if (offered.port == 0) line.port = 0;
      const Direction local_dir = line_direction(local, local.media[answered_from[i]]);
      set_direction(&line, answer_direction(remote_direction(offer, offered), local_dir));
      any_answered = true;
      if (line.port != 0) any_active = true;
    }
    out.media.push_back(std::move(line));
  }
  if (offer.media.empty()) return base::kMediaErrSdpNegNoMedia;
  // An offer that only holds lines with port 0 is answered in kind; otherwise at least one
  // line must stay active.
  const bool all_offered_off =
      std::all_of(offer.media.begin(), offer.media.end(), [](const MediaLine& m) { return m.port == 0; });
  if (!any_active && !(all_offered_off && any_answered)) return last_failure;

  // The stream follows the first answered audio line, preferring one that stays active.
  int chosen = -1;
  for (std::size_t i = 0; i < offer.media.size(); ++i) {
    if (answered_from[i] < 0 || offer.media[i].media != "audio") continue;
    if (chosen < 0 || (out.media[chosen].port == 0 && out.media[i].port != 0)) chosen = static_cast<int>(i);
  }
  if (chosen >= 0 && stream) {
    const MediaLine& ours = out.media[chosen];
    const MediaLine& theirs = offer.media[chosen];
    media::StreamParams p;
    fill_stream(offer, theirs, ours, line_direction(out, ours), &p);
    if (ours.port == 0) {
      p.remote_rtp_port = 0;
      p.direction = Direction::Inactive;
    }
    *stream = p;
  }
  *answer = std::move(out);
  return base::kSuccess;
}

status_t process_answer(const Session& local_offer, const Session& answer, media::StreamParams* stream) {
  if (answer.media.size() != local_offer.media.size()) return base::kMediaErrSdpInvalid;
  status_t failure = base::kMediaErrSdpNegNoAnswerCodec;
  for (std::size_t i = 0; i < answer.media.size(); ++i) {
    const MediaLine& ours = local_offer.media[i];
    const MediaLine& theirs = answer.media[i];
    if (theirs.port == 0 || theirs.media != "audio" || !same_kind(ours, theirs)) continue;
    // Only what we offered counts: walk the answer's formats, keep those we listed.
    MediaLine offered_subset = ours;
    offered_subset.formats.clear();
    for (const std::string& f : theirs.formats) {
      const std::string* mine = counterpart(ours, theirs, f);
      if (!mine) continue;
      auto& kept = offered_subset.formats;
      if (std::find(kept.begin(), kept.end(), *mine) == kept.end()) kept.push_back(*mine);
    }
    if (!ipv4_address(remote_address(answer, theirs))) {
      failure = base::kMediaErrSdpNoUsableAddress;
      continue;
    }
    const Direction dir = answer_direction(remote_direction(answer, theirs), line_direction(local_offer, ours));
    media::StreamParams p;
    if (fill_stream(answer, theirs, offered_subset, dir, &p)) {
      if (stream) *stream = p;
      return base::kSuccess;
    }
  }
  return failure;
}

}  // namespace tvx::sip::sdp
