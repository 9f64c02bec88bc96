/*
 * Runs the media side: UDP transports, one stream per transport added to the conference bridge,
 * and a media thread that waits with epoll on every transport's RTP and RTCP sockets plus an
 * eventfd. Each datagram goes to its transport's stream, and each wake lets the streams send due
 * RTCP reports. Control calls change streams_ under mutex_, but the thread reads transports_
 * unlocked, so replacing the transports stops the thread first. Teardown stops the thread, then
 * the streams, then the bridge.
 */
#include "stack/media/media_endpoint.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <random>
#include <stop_token>

#include "stack/base/log.h"
#include "stack/media/stream_hooks.h"

namespace tvx::media {
namespace {

// The media thread sleeps until a datagram comes, a stream starts or stops, or a stream's
// next RTCP report is due; never longer than this, so a stream's schedule is seen soon.
constexpr int kMaxPollMs = 1000;
constexpr size_t kMaxDatagram = 1500;

// Closes the descriptor it owns.
struct FileDescriptor {
  explicit FileDescriptor(int owned) : fd(owned) {}
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  const int fd;
};

std::string random_cname() {
  std::random_device rd;
  char text[24];
  // Two random words in hex, eight digits each when 32 bits wide, form the CNAME every stream is
  // given.
  std::snprintf(text, sizeof text, "%08x%08x", rd(), rd());
  return text;
}

}  // namespace

status_t Endpoint::create(const EndpointConfig& config, std::unique_ptr<Endpoint>* out) {
  ConferenceConfig conference;
  conference.clock = ClockSource::SoundDevice;
  conference.ec_enabled = config.ec_enabled;
  conference.stop_clock_when_idle = true;
  *out = std::make_unique<MediaEndpoint>(config, conference);
  return base::kSuccess;
}

MediaEndpoint::MediaEndpoint(const EndpointConfig& config, const ConferenceConfig& conference)
    : config_(config),
      cname_(random_cname()),
      conference_(std::make_unique<Conference>(conference)),
      wake_fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

MediaEndpoint::~MediaEndpoint() {
  media_thread_.stop();
  {
    std::lock_guard lock(mutex_);
    for (unsigned i = 0; i < streams_.size(); ++i) stop_stream_locked(i);
  }
  conference_.reset();  // stops the clock before the streams' transports go
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

void MediaEndpoint::wake_media_thread() const {
  const uint64_t one = 1;
  // Adds one to the eventfd counter so epoll_wait returns; a failed write is ignored.
  [[maybe_unused]] const ssize_t put = ::write(wake_fd_, &one, sizeof one);
}

int MediaEndpoint::poll_timeout_ms() const {
  std::lock_guard lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  int timeout = -1;  // no stream: nothing is due until one starts
  for (const StreamEntry& entry : streams_) {
    if (!entry.stream) continue;
    // Rounded up so the thread does not wake just before the report is due; a due time already
    // past gives 0, and a far one gives kMaxPollMs.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(entry.stream->next_rtcp_due() - now).count();
    const int ms = static_cast<int>(std::clamp<long long>(wait, 0, kMaxPollMs));
    // The earliest stream wins: reports due in 300 and 40 ms give 40.
    timeout = timeout < 0 ? ms : std::min(timeout, ms);
  }
  return timeout;
}

status_t MediaEndpoint::create_transports(uint16_t port_base, unsigned count) {
  // RTP takes even ports.
  const unsigned first = port_base + (port_base % 2);
  // Every pair must fit below 65536: base 65530 allows three pairs (the last RTCP on 65535), while
  // four would need 65538.
  if (count == 0 || first + 2u * count > 0x10000u) return base::kErrInvalidArg;
  std::vector<std::unique_ptr<MediaTransport>> created;
  for (unsigned i = 0; i < count; ++i) {
    std::unique_ptr<MediaTransport> transport;
    const status_t status = MediaTransport::create(static_cast<uint16_t>(first + 2 * i), &transport);
    // A failure drops the transports made so far; the old transports and streams stay as they
    // were.
    if (status != base::kSuccess) return status;
    created.push_back(std::move(transport));
  }
  // The thread reads transports_ without the lock, so it stops before they are replaced and
  // restarts with the new set.
  media_thread_.stop();
  {
    std::lock_guard lock(mutex_);
    for (unsigned i = 0; i < streams_.size(); ++i) stop_stream_locked(i);
    transports_ = std::move(created);
    streams_.assign(transports_.size(), StreamEntry{});
  }
  media_thread_.start("media", [this](std::stop_token stop) { run_media(stop); });
  return base::kSuccess;
}

unsigned MediaEndpoint::transport_count() const {
  std::lock_guard lock(mutex_);
  return static_cast<unsigned>(transports_.size());
}

uint16_t MediaEndpoint::transport_rtp_port(unsigned index) const {
  std::lock_guard lock(mutex_);
  return index < transports_.size() ? transports_[index]->rtp_port() : 0;
}

std::vector<CodecInfo> MediaEndpoint::codecs() const {
  std::lock_guard lock(mutex_);
  return codecs_.codecs();
}

status_t MediaEndpoint::set_codec_priority(std::string_view id_prefix, uint8_t priority) {
  std::lock_guard lock(mutex_);
  return codecs_.set_priority(id_prefix, priority);
}

status_t MediaEndpoint::stream_start(unsigned transport_index, const StreamParams& params, int* conf_slot) {
  std::lock_guard lock(mutex_);
  if (transport_index >= transports_.size()) return base::kErrInvalidArg;
  const CodecDesc* codec = codecs_.find(params.encoding, params.clock_rate);
  if (!codec) return base::kMediaErrCodecUnsupported;

  StreamConfig config;
  config.name = "stream" + std::to_string(transport_index);
  config.codec = *codec;
  config.params = params;
  config.vad = !config_.no_vad;
  config.cname = cname_;
  std::shared_ptr<Stream> stream;
  // The new stream is built before the old one is stopped, so a failure leaves a running stream
  // untouched.
  status_t status = Stream::create(std::move(config), *transports_[transport_index], &stream);
  if (status != base::kSuccess) return status;

  stop_stream_locked(transport_index);
  int slot = -1;
  status = conference_->add_port(stream, &slot);
  // A full bridge leaves this transport with no stream at all, since the old one is already
  // stopped.
  if (status != base::kSuccess) return status;
  streams_[transport_index] = StreamEntry{std::move(stream), slot};
  if (conf_slot) *conf_slot = slot;
  wake_media_thread();  // it may be sleeping with no stream to look after
  return base::kSuccess;
}

void MediaEndpoint::stream_stop(unsigned transport_index) {
  std::lock_guard lock(mutex_);
  stop_stream_locked(transport_index);
}

void MediaEndpoint::stop_stream_locked(unsigned transport_index) {
  if (transport_index >= streams_.size()) return;
  StreamEntry& entry = streams_[transport_index];
  if (entry.stream && entry.conf_slot >= 0 && conference_) conference_->remove_port(entry.conf_slot);
  // Dropping the entry releases only the endpoint's reference; a copy the media thread took
  // through stream() lasts until it has handled its datagram.
  entry = StreamEntry{};
}

status_t MediaEndpoint::stream_dial_dtmf(unsigned transport_index, std::string_view digits) {
  // A shared copy taken under the lock lets dialing run unlocked, while a concurrent stop cannot
  // free the stream mid-call.
  const std::shared_ptr<Stream> s = stream(transport_index);
  if (!s) return base::kErrInvalidOp;
  return s->dial_dtmf(digits);
}

std::shared_ptr<Stream> MediaEndpoint::stream(unsigned transport_index) const {
  std::lock_guard lock(mutex_);
  return transport_index < streams_.size() ? streams_[transport_index].stream : nullptr;
}

void MediaEndpoint::run_media(std::stop_token stop) {
  // The transports stay as they are while this thread runs. epoll, not poll: nothing is
  // registered anew on each wake, and each wake reads one datagram a ready socket (a socket
  // with more stays ready), so a lone packet costs no extra recv that finds nothing.
  const FileDescriptor epoll(::epoll_create1(EPOLL_CLOEXEC));
  if (epoll.fd < 0) {
    base::log::perror("media", "epoll_create1() error", base::status_from_errno(errno));
    return;
  }
  std::vector<int> fds;
  for (const auto& transport : transports_) {
    fds.push_back(transport->rtp().fd());
    fds.push_back(transport->rtcp().fd());
  }
  // RTP and RTCP descriptors alternate, so entry i belongs to transport i / 2 and is RTCP when
  // odd; the eventfd comes last.
  const size_t transport_fds = fds.size();
  fds.push_back(wake_fd_);
  for (size_t i = 0; i < fds.size(); ++i) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = i;
    // A descriptor that cannot be added is logged and left unwatched; the loop still runs on the
    // rest.
    if (::epoll_ctl(epoll.fd, EPOLL_CTL_ADD, fds[i], &event) != 0) {
      base::log::perror("media", "epoll_ctl() error", base::status_from_errno(errno));
    }
  }
  // A stop request writes the eventfd, so a thread blocked in epoll_wait returns and sees it.
  const std::stop_callback wake_on_stop(stop, [this] { wake_media_thread(); });
  std::array<uint8_t, kMaxDatagram> buffer{};
  std::vector<epoll_event> ready_events(fds.size());
  while (!stop.stop_requested()) {
    const int ready =
        ::epoll_wait(epoll.fd, ready_events.data(), static_cast<int>(ready_events.size()), poll_timeout_ms());
    for (int r = 0; r < ready; ++r) {
      const auto i = static_cast<size_t>(ready_events[static_cast<size_t>(r)].data.u64);
      if (i >= transport_fds) {
        uint64_t count = 0;
        // Draining the counter makes the eventfd unready again; the wake only makes the loop
        // recompute its timeout.
        [[maybe_unused]] const ssize_t got = ::read(wake_fd_, &count, sizeof count);
        continue;
      }
      const unsigned index = static_cast<unsigned>(i / 2);
      const bool is_rtcp = i % 2 == 1;
      const std::shared_ptr<Stream> s = stream(index);
      // Read even when no stream owns the transport, so a level-triggered socket stops reporting
      // ready.
      const ssize_t n = ::recv(fds[i], buffer.data(), buffer.size(), 0);
      if (n < 0) {
        // EAGAIN, EWOULDBLOCK and EINTR pass quietly; other errors are logged only for RTP on a
        // transport with a stream.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && s && !is_rtcp) {
          const status_t status = base::status_from_errno(errno);
          stream_perror(s->name().c_str(), "RTP recv() error", status);
        }
        continue;
      }
      if (!s) continue;  // no stream on this transport: drop
      const std::span<const uint8_t> datagram(buffer.data(), static_cast<size_t>(n));
      if (is_rtcp) {
        s->on_rx_rtcp(datagram);
      } else {
        s->on_rx_rtp(datagram);
      }
    }
    const auto now = std::chrono::steady_clock::now();
    for (unsigned i = 0; i < transport_fds / 2; ++i) {
      if (const std::shared_ptr<Stream> s = stream(i)) s->poll_rtcp(now);
    }
  }
}

}  // namespace tvx::media
