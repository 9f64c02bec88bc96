// The two replaceable rules of our SDP handling (session name, answer format selection)
// and the stack's own default answer selection: one codec, the first both sides share.
#include <algorithm>

#include "stack/sip/sdp_negotiator.h"

namespace tvx::sip::sdp {
namespace {

// Process-wide rules: set while the stack is being created, before any negotiation runs.
std::string& session_name_storage() {
  static std::string name = "-";
  return name;
}
FormatSelector& selector_storage() {
  static FormatSelector selector;
  return selector;
}

bool same_channels(const std::string& a, const std::string& b) {
  return (a.empty() ? "1" : a) == (b.empty() ? "1" : b);
}

// The first local token whose rtpmap names the same encoding at the same clock rate.
const std::string* local_match(const Rtpmap& offered, const MediaLine& local) {
  for (const std::string& token : local.formats) {
    auto map = find_rtpmap(local, token);
    if (map && equals_ignore_case(map->encoding, offered.encoding) && map->clock_rate == offered.clock_rate &&
        same_channels(map->channels, offered.channels)) {
      return &token;
    }
  }
  return nullptr;
}

const std::string* local_static(unsigned number, const MediaLine& local) {
  for (const std::string& token : local.formats) {
    if (payload_number(token) == number) return &token;
  }
  return nullptr;
}

}  // namespace

void set_session_name(std::string name) { session_name_storage() = std::move(name); }
const std::string& session_name() { return session_name_storage(); }

void set_format_selector(FormatSelector selector) { selector_storage() = std::move(selector); }

status_t select_formats(const MediaLine& offer, const MediaLine& local, MediaLine* answer) {
  const FormatSelector& selector = selector_storage();
  return selector ? selector(offer, local, answer) : default_select_formats(offer, local, answer);
}

status_t default_select_formats(const MediaLine& offer, const MediaLine& local, MediaLine* answer) {
  std::vector<std::string> chosen;
  bool offer_has_codec = false, codec_chosen = false, event_chosen = false;
  bool offer_has_unknown = false, unknown_chosen = false;
  auto choose = [&](const std::string* token) {
    if (token && std::find(chosen.begin(), chosen.end(), *token) == chosen.end()) chosen.push_back(*token);
  };
  for (const std::string& f : offer.formats) {
    const auto number = payload_number(f);
    if (!number) {
      offer_has_unknown = true;
      if (unknown_chosen) continue;
      auto it = std::find(local.formats.begin(), local.formats.end(), f);
      if (it != local.formats.end()) {
        choose(&*it);
        unknown_chosen = true;
      }
      continue;
    }
    if (*number < 96) {
      offer_has_codec = true;
      if (codec_chosen) continue;
      if (const std::string* token = local_static(*number, local)) {
        choose(token);
        codec_chosen = true;
      }
      continue;
    }
    const auto map = find_rtpmap(offer, f);
    if (!map) return base::kMediaErrSdpMissingRtpmap;
    const bool is_event = equals_ignore_case(map->encoding, "telephone-event");
    if (!is_event) offer_has_codec = true;
    bool& done = is_event ? event_chosen : codec_chosen;
    if (done) continue;
    if (const std::string* token = local_match(*map, local)) {
      choose(token);
      done = true;
    }
  }
  if (offer_has_codec && !codec_chosen) return base::kMediaErrSdpNegNoAnswerCodec;
  if (offer_has_unknown && !unknown_chosen) return base::kMediaErrSdpNegNoAnswerUnknown;
  // A media line without any format is not valid SDP.
  if (chosen.empty()) return base::kMediaErrSdpNegNoAnswerCodec;
  *answer = keep_formats(local, chosen);
  if (offer.port == 0) answer->port = 0;
  return base::kSuccess;
}

}  // namespace tvx::sip::sdp
