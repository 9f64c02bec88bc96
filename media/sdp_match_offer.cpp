// The answer's format selection for one offered media line: the offer's formats are walked
// once, in order; static payload types shared with the local line are all kept, a dynamic
// codec only when no codec was selected before it, one telephone-event and one non-numeric
// format at most.
#include <algorithm>
#include <vector>

#include "media/sdp_rules.h"

namespace tvx::sdp_rules {
namespace {

using sip::sdp::MediaLine;
using sip::sdp::Rtpmap;

constexpr unsigned kFirstDynamicPt = 96;

struct Selection {
  std::vector<std::string> formats;
  bool offer_has_codec = false;
  bool codec_selected = false;
  bool event_selected = false;
  bool offer_has_unknown = false;
  bool unknown_selected = false;

  bool has(const std::string& token) const { return std::find(formats.begin(), formats.end(), token) != formats.end(); }
  // Adds a local token once; false when it is listed already or the line is full.
  bool add(const std::string& token) {
    if (has(token) || formats.size() >= sip::sdp::kMaxFormats) return false;
    formats.push_back(token);
    return true;
  }
};

// The decimal digits right behind "bitrate=" without leading zeros, so that values of any
// length compare exactly; nullopt when the parameters name no bitrate.
std::optional<std::string> bitrate_of(const std::optional<std::string>& fmtp) {
  if (!fmtp) return std::nullopt;
  const std::size_t at = fmtp->find("bitrate=");
  if (at == std::string::npos) return std::nullopt;
  std::size_t begin = at + 8;
  std::size_t end = begin;
  while (end < fmtp->size() && (*fmtp)[end] >= '0' && (*fmtp)[end] <= '9') ++end;
  while (begin < end && (*fmtp)[begin] == '0') ++begin;
  return fmtp->substr(begin, end - begin);
}

bool same_bitrate(const MediaLine& offer, const std::string& offered, const MediaLine& local, const std::string& token) {
  const auto a = bitrate_of(sip::sdp::find_fmtp(offer, offered));
  const auto b = bitrate_of(sip::sdp::find_fmtp(local, token));
  return a && b && *a == *b;
}

// The first local token whose rtpmap names the offered codec: same encoding (ignoring
// case), same clock rate, same channels or an offered channel count of exactly "1".
const std::string* matching_local_token(const MediaLine& offer, const std::string& offered, const Rtpmap& map,
                                        const MediaLine& local) {
  const bool is_g7221 = sip::sdp::equals_ignore_case(map.encoding, "G7221");
  for (const std::string& token : local.formats) {
    const auto local_map = sip::sdp::find_rtpmap(local, token);
    if (!local_map || !sip::sdp::equals_ignore_case(local_map->encoding, map.encoding) ||
        local_map->clock_rate != map.clock_rate) {
      continue;
    }
    if (local_map->channels != map.channels && map.channels != "1") continue;
    if (is_g7221 && !same_bitrate(offer, offered, local, token)) continue;
    return &token;
  }
  return nullptr;
}

void select_non_numeric(const std::string& offered, const MediaLine& local, Selection* sel) {
  sel->offer_has_unknown = true;
  if (sel->unknown_selected) return;
  auto it = std::find(local.formats.begin(), local.formats.end(), offered);
  if (it != local.formats.end() && sel->add(*it)) sel->unknown_selected = true;
}

void select_static(unsigned number, const MediaLine& local, Selection* sel) {
  sel->offer_has_codec = true;
  auto it = std::find_if(local.formats.begin(), local.formats.end(),
                         [&](const std::string& token) { return sip::sdp::payload_number(token) == number; });
  if (it != local.formats.end() && sel->add(*it)) sel->codec_selected = true;
}

base::status_t select_dynamic(const MediaLine& offer, const std::string& offered, const MediaLine& local,
                              Selection* sel) {
  const auto map = sip::sdp::find_rtpmap(offer, offered);
  if (!map) return base::kMediaErrSdpMissingRtpmap;
  const bool is_event = sip::sdp::equals_ignore_case(map->encoding, "telephone-event");
  if (!is_event) sel->offer_has_codec = true;
  bool& done = is_event ? sel->event_selected : sel->codec_selected;
  if (done) return base::kSuccess;
  if (const std::string* token = matching_local_token(offer, offered, *map, local)) {
    if (sel->add(*token)) done = true;
  }
  return base::kSuccess;
}

}  // namespace

base::status_t match_offer(const MediaLine& offer, const MediaLine& local, MediaLine* answer) {
  Selection sel;
  for (const std::string& offered : offer.formats) {
    const auto number = sip::sdp::payload_number(offered);
    if (!number) {
      select_non_numeric(offered, local, &sel);
    } else if (*number < kFirstDynamicPt) {
      select_static(*number, local, &sel);
    } else if (const base::status_t st = select_dynamic(offer, offered, local, &sel); st != base::kSuccess) {
      return st;
    }
  }
  if (sel.offer_has_codec && !sel.codec_selected) return base::kMediaErrSdpNegNoAnswerCodec;
  if (sel.offer_has_unknown && !sel.unknown_selected) return base::kMediaErrSdpNegNoAnswerUnknown;
  // Only unmatched telephone-events offered: a media line needs at least one format.
  if (sel.formats.empty()) return base::kMediaErrSdpNegNoAnswerCodec;

  *answer = sip::sdp::keep_formats(local, sel.formats);
  if (offer.port == 0) answer->port = 0;
  return base::kSuccess;
}

}  // namespace tvx::sdp_rules
