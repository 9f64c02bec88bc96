#pragma once
// A media stream: one call's audio over RTP, as a port of the conference bridge.
//
// Transmit step (put_frame, on the bridge's clock thread): encodes the bridge's 20-ms frame
// and sends it as one RTP packet, or sends telephone events for queued DTMF digits.
// Receive step (on_rx_rtp, on the media thread): decodes RTP, checks sequence numbers,
// splits the payload into frames and puts them into the jitter buffer.
// get_frame (clock thread) plays the jitter buffer out through the decoder, concealing
// lost frames.
#include <netinet/in.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stack/media/codec.h"
#include "stack/media/endpoint.h"
#include "stack/media/jitter_buffer.h"
#include "stack/media/port.h"
#include "stack/media/rtp_session.h"
#include "stack/media/rtp_timeline.h"
#include "stack/media/transport_udp.h"

namespace tvx::media {

struct StreamStats {
  uint64_t tx_packets = 0;
  uint64_t tx_payload_bytes = 0;
  uint64_t tx_events = 0;  // telephone-event packets
  uint64_t rx_packets = 0;
  uint64_t rx_payload_bytes = 0;
  uint64_t rx_discarded = 0;  // datagrams that failed to decode
  uint64_t rx_bad = 0;        // datagrams the sequence checks refused
  uint64_t decoded_frames = 0;
  uint64_t concealed_frames = 0;
  uint64_t rtcp_sent = 0;
  uint64_t rtcp_received = 0;
  JitterBufferStats jitter;
  unsigned jitter_prefetch = 0;  // frames the jitter buffer currently waits for
};

struct StreamConfig {
  std::string name;  // the log sender of the stream's lines
  CodecDesc codec;
  StreamParams params;
  bool vad = false;
  std::string cname;
  JitterBufferConfig jitter;  // max_frame_bytes is taken from the codec
  std::function<void(char digit)> on_dtmf;  // a received telephone event; media thread
};

class Stream final : public Port {
 public:
  // The transport must outlive the stream. kErrInvalidArg for a bad remote address.
  static status_t create(StreamConfig config, const MediaTransport& transport, std::shared_ptr<Stream>* out);

  Stream(StreamConfig config, const MediaTransport& transport, const sockaddr_in& rtp_to, const sockaddr_in& rtcp_to);

  const std::string& name() const override { return config_.name; }
  bool get_frame(std::span<int16_t> frame) override;
  void put_frame(std::span<const int16_t> frame) override;

  // One received RTP datagram (media thread).
  void on_rx_rtp(std::span<const uint8_t> datagram);
  // One received RTCP datagram (media thread).
  void on_rx_rtcp(std::span<const uint8_t> datagram);
  // Sends the periodic RTCP report when it is due (media thread).
  void poll_rtcp(std::chrono::steady_clock::time_point now);
  // When poll_rtcp next has a report to send. Media thread only.
  std::chrono::steady_clock::time_point next_rtcp_due() const { return next_rtcp_; }

  // Queues digits to send as telephone events; kErrNotSupported when the peer negotiated
  // none, kErrInvalidArg for a character that is no DTMF digit (nothing is queued then).
  status_t dial_dtmf(std::string_view digits);
  // The digits received as telephone events, the most recent 64 of them.
  std::string received_digits() const;

  const StreamParams& params() const { return config_.params; }
  const CodecDesc& codec() const { return config_.codec; }
  StreamStats stats() const;

 private:
  struct DtmfTx {
    bool active = false;
    uint8_t event = 0;
    uint32_t ts = 0;
    uint16_t duration = 0;
    unsigned end_sent = 0;
  };

  bool tx_paused() const;
  bool rx_paused() const;
  void send_event_packet(uint32_t samples);
  void send_audio_packet(std::span<const int16_t> frame);
  void handle_event_packet(const RtpDecoded& packet);
  void perror(const char* title, status_t status) const;

  const StreamConfig config_;
  const MediaTransport& transport_;
  const sockaddr_in rtp_to_;
  const sockaddr_in rtcp_to_;
  // A far end holding with 0.0.0.0 (or a line without a port) is sent nothing at all: Linux
  // would deliver what goes to 0.0.0.0 to this host.
  const bool has_destination_;
  std::unique_ptr<Codec> encoder_;  // clock thread (transmit)
  std::unique_ptr<Codec> decoder_;  // clock thread (playout)

  // Transmit side (clock thread).
  RtpSender sender_;
  uint32_t tx_ts_;
  bool tx_marker_ = true;  // the next audio packet starts a talkspurt
  std::vector<uint8_t> packet_;
  std::vector<int16_t> zero_frame_;
  DtmfTx dtmf_tx_;
  std::atomic<uint64_t> tx_packets_{0};
  std::atomic<uint64_t> tx_payload_bytes_{0};
  std::atomic<uint64_t> tx_events_{0};
  std::atomic<uint32_t> tx_last_ts_{0};

  mutable std::mutex dtmf_mutex_;  // dtmf_queue_, rx_digits_
  std::deque<uint8_t> dtmf_queue_;
  std::string rx_digits_;

  // Receive side (media thread).
  RtpReceiver receiver_;
  RtpTimeline timeline_;
  bool have_rx_event_ = false;
  uint32_t rx_event_ts_ = 0;
  std::atomic<uint64_t> rx_packets_{0};
  std::atomic<uint64_t> rx_payload_bytes_{0};
  std::atomic<uint64_t> rx_discarded_{0};
  std::atomic<uint64_t> rx_bad_{0};
  std::chrono::steady_clock::time_point next_rtcp_;
  uint32_t rx_lsr_ = 0;
  std::chrono::steady_clock::time_point rx_lsr_time_;
  std::atomic<uint64_t> rtcp_sent_{0};
  std::atomic<uint64_t> rtcp_received_{0};

  // Jitter buffer, shared by the media thread (puts) and the clock thread (gets).
  mutable std::mutex jb_mutex_;
  JitterBuffer jitter_;

  // Playout (clock thread).
  std::atomic<uint64_t> decoded_frames_{0};
  std::atomic<uint64_t> concealed_frames_{0};
};

}  // namespace tvx::media
