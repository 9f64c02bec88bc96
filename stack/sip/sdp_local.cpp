// The local SDP of a call: one audio line with the codecs in priority order, then
// telephone-event.
#include <algorithm>

#include "stack/sip/sdp_negotiator.h"

namespace tvx::sip::sdp {
namespace {

// Example: pt 111, opus, 48000 Hz and 2 channels give "111 opus/48000/2"; codecs with one channel
// omit that part.
std::string rtpmap_value(const media::CodecInfo& codec) {
  std::string value = std::to_string(codec.pt) + " " + codec.encoding + "/" + std::to_string(codec.clock_rate);
  if (codec.channels > 1) value += "/" + std::to_string(codec.channels);
  return value;
}

}  // namespace

Session create_local(const std::vector<media::CodecInfo>& codecs, const std::string& local_addr, uint16_t rtp_port,
                     uint64_t session_id, uint64_t session_version) {
  Session s;
  s.session_id = session_id;
  s.session_version = session_version;
  s.origin_addr = local_addr;
  s.name = session_name();
  s.connection_addr = local_addr;

  MediaLine audio;
  audio.port = rtp_port;
  for (const media::CodecInfo& codec : codecs) {
    const std::string pt = std::to_string(codec.pt);
    // One entry per payload type; 101 belongs to telephone-event.
    if (codec.pt == kTelephoneEventPt || std::find(audio.formats.begin(), audio.formats.end(), pt) != audio.formats.end()) {
      continue;
    }
    audio.formats.push_back(pt);
    audio.attributes.push_back({"rtpmap", rtpmap_value(codec)});
    if (!codec.fmtp.empty()) audio.attributes.push_back({"fmtp", pt + " " + codec.fmtp});
  }
  // telephone-event is appended last even when the codec list is empty. It carries events 0-15,
  // and the line ends with an explicit sendrecv.
  const std::string event_pt = std::to_string(kTelephoneEventPt);
  audio.formats.push_back(event_pt);
  audio.attributes.push_back({"rtpmap", event_pt + " telephone-event/8000"});
  audio.attributes.push_back({"fmtp", event_pt + " 0-15"});
  audio.attributes.push_back({"sendrecv", ""});
  s.media.push_back(std::move(audio));
  return s;
}

}  // namespace tvx::sip::sdp
