#pragma once
// What the SIP side and the facade need of the media engine: codecs for SDP, the RTP
// transports, and a call's stream once SDP negotiation completes. The media engine
// implements this; the SIP layer and stack/ua only call it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "stack/base/status.h"

namespace tvx::media {

using base::status_t;

struct EndpointConfig {
  unsigned clock_rate = 8000;
  unsigned channel_count = 1;
  unsigned ptime_ms = 20;
  unsigned quality = 3;
  bool no_vad = false;
  bool ec_enabled = true;  // the echo canceller is on by default
};

// One codec as the codec manager lists it.
struct CodecInfo {
  std::string id;        // "PCMU/8000/1", "red/8000/1" ...
  std::string encoding;  // "PCMU", "red" ...
  unsigned pt = 0;       // payload type
  unsigned clock_rate = 8000;
  unsigned channels = 1;
  std::string fmtp;      // fmtp parameters for SDP, empty when none
  unsigned priority = 0; // 0 = disabled
};

enum class Direction { SendRecv, SendOnly, RecvOnly, Inactive };

// Everything a stream needs from the negotiated SDP.
struct StreamParams {
  std::string remote_addr;  // IPv4 text
  uint16_t remote_rtp_port = 0;
  uint16_t remote_rtcp_port = 0;  // 0: remote_rtp_port + 1
  std::string encoding;           // codec of the first negotiated non-telephone-event format
  unsigned clock_rate = 8000;
  unsigned channels = 1;
  unsigned tx_pt = 0;  // payload type we send (the remote's number for the codec)
  unsigned rx_pt = 0;  // payload type we expect
  int tx_event_pt = -1;  // telephone-event payload type, -1 none
  int rx_event_pt = -1;
  Direction direction = Direction::SendRecv;
};

class Conference;

class Endpoint {
 public:
  virtual ~Endpoint() = default;

  static status_t create(const EndpointConfig& config, std::unique_ptr<Endpoint>* out);

  // RTP on port_base + 2*i, RTCP on the next port, for i in [0, count). All-or-nothing;
  // a port in use yields 120000 + EADDRINUSE.
  virtual status_t create_transports(uint16_t port_base, unsigned count) = 0;
  virtual unsigned transport_count() const = 0;
  virtual uint16_t transport_rtp_port(unsigned index) const = 0;

  // Enabled codecs (priority > 0) in priority order, for offers and answers.
  virtual std::vector<CodecInfo> codecs() const = 0;
  // Every codec whose id starts with id_prefix (ignoring case) takes the priority;
  // kErrNotFound when none matches.
  virtual status_t set_codec_priority(std::string_view id_prefix, uint8_t priority) = 0;

  // Starts (or restarts with new parameters) the stream on a transport and adds it to
  // the conference bridge; *conf_slot receives its slot.
  virtual status_t stream_start(unsigned transport_index, const StreamParams& params, int* conf_slot) = 0;
  virtual void stream_stop(unsigned transport_index) = 0;
  virtual status_t stream_dial_dtmf(unsigned transport_index, std::string_view digits) = 0;

  virtual Conference& conference() = 0;
};

}  // namespace tvx::media
