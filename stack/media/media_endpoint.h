#pragma once
// The media endpoint: codec manager, RTP transports, the conference bridge, and one stream
// per transport. Its media thread ("media") receives RTP and RTCP for every stream.
#include <memory>
#include <mutex>
#include <vector>

#include "stack/base/worker_thread.h"
#include "stack/media/codec_manager.h"
#include "stack/media/conference.h"
#include "stack/media/endpoint.h"
#include "stack/media/stream.h"
#include "stack/media/transport_udp.h"

namespace tvx::media {

class MediaEndpoint final : public Endpoint {
 public:
  // conference: how the bridge is clocked (a test may pick the null device or a manual clock).
  MediaEndpoint(const EndpointConfig& config, const ConferenceConfig& conference);
  ~MediaEndpoint() override;

  status_t create_transports(uint16_t port_base, unsigned count) override;
  unsigned transport_count() const override;
  uint16_t transport_rtp_port(unsigned index) const override;

  std::vector<CodecInfo> codecs() const override;
  status_t set_codec_priority(std::string_view id_prefix, uint8_t priority) override;

  status_t stream_start(unsigned transport_index, const StreamParams& params, int* conf_slot) override;
  void stream_stop(unsigned transport_index) override;
  status_t stream_dial_dtmf(unsigned transport_index, std::string_view digits) override;

  Conference& conference() override { return *conference_; }

  // The running stream of a transport, or nullptr.
  std::shared_ptr<Stream> stream(unsigned transport_index) const;

 private:
  struct StreamEntry {
    std::shared_ptr<Stream> stream;
    int conf_slot = -1;
  };

  void stop_stream_locked(unsigned transport_index);
  void run_media(std::stop_token stop);
  void wake_media_thread() const;
  int poll_timeout_ms() const;  // for epoll_wait(): -1 with no stream

  const EndpointConfig config_;
  const std::string cname_;
  std::unique_ptr<Conference> conference_;

  mutable std::mutex mutex_;  // codecs_, streams_; transports_ change only while the media thread is stopped
  CodecManager codecs_;
  std::vector<std::unique_ptr<MediaTransport>> transports_;
  std::vector<StreamEntry> streams_;

  int wake_fd_ = -1;  // makes a sleeping media thread look again (eventfd)
  base::WorkerThread media_thread_;
};

}  // namespace tvx::media
