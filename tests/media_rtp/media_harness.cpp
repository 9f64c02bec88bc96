#include "tests/media_rtp/media_harness.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "tests/media_core/goertzel.h"

namespace tvx::media::testing {

double rms(std::span<const int16_t> samples) {
  if (samples.empty()) return 0;
  double sum = 0;
  for (int16_t s : samples) sum += double(s) * s;
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

double tone_share(std::span<const int16_t> samples, double hz) {
  if (samples.empty()) return 0;
  double total = 0;
  for (int16_t x : samples) total += double(x) * x;
  // An all-zero span has no power, and this return avoids dividing by zero.
  if (total <= 0) return 0;
  // A sine of amplitude A carries A^2 / 2 of the mean power.
  const double amplitude = test::tone_amplitude(samples, hz);
  // For example, a pure sine of amplitude 8000 has a mean power of about 32e6 and A^2/2 = 32e6,
  // giving a share of 1. The min caps any estimate that comes out above that.
  return std::min(1.0, amplitude * amplitude / 2 / (total / static_cast<double>(samples.size())));
}

std::unique_ptr<MediaEndpoint> make_null_endpoint(NullDeviceIo io, bool no_vad) {
  EndpointConfig config;
  config.no_vad = no_vad;
  config.ec_enabled = false;
  ConferenceConfig conference;
  conference.clock = ClockSource::NullDevice;
  conference.ec_enabled = false;
  conference.null_io = std::move(io);
  return std::make_unique<MediaEndpoint>(config, conference);
}

std::unique_ptr<MediaEndpoint> make_manual_endpoint() {
  EndpointConfig config;
  config.no_vad = true;
  ConferenceConfig conference;
  conference.clock = ClockSource::Manual;
  conference.ec_enabled = false;
  return std::make_unique<MediaEndpoint>(config, conference);
}

base::status_t create_free_transports(Endpoint& endpoint, unsigned count) {
  std::mt19937 rng{std::random_device{}()};
  base::status_t status = base::kErrBusy;
  // The loop runs at least once, so the result is always the status of the last create_transports
  // call, after at most 200 tries.
  for (int attempt = 0; attempt < 200 && status != base::kSuccess; ++attempt) {
    // Each base is even and lies between 20000 and 20000 + 2 * 19999 = 59998.
    const auto base_port = static_cast<uint16_t>(20000 + 2 * (rng() % 20000));
    status = endpoint.create_transports(base_port, count);
  }
  return status;
}

StreamParams params_for(const std::string& encoding, unsigned pt, uint16_t remote_rtp_port, uint16_t remote_rtcp_port,
                        Direction direction) {
  StreamParams p;
  p.remote_addr = "127.0.0.1";
  p.remote_rtp_port = remote_rtp_port;
  p.remote_rtcp_port = remote_rtcp_port;
  p.encoding = encoding;
  p.tx_pt = pt;
  p.rx_pt = pt;
  p.tx_event_pt = 101;
  p.rx_event_pt = 101;
  p.direction = direction;
  return p;
}

LossyRelay::LossyRelay(uint16_t to_port, double drop_rate, uint32_t seed) : drop_rate_(drop_rate), rng_(seed) {
  UdpSocket::bind_any(0, &socket_);
  make_ipv4_address("127.0.0.1", to_port, &to_);
  thread_.start("relay", [this](std::stop_token stop) { run(stop); });
}

LossyRelay::~LossyRelay() { thread_.stop(); }

// The numbers count datagrams from the relay's start, not from this call. Once set, the list
// replaces random dropping for good.
void LossyRelay::drop_only(std::vector<uint64_t> numbers) {
  std::lock_guard lock(mutex_);
  drop_list_ = std::move(numbers);
  use_list_ = true;
}

uint64_t LossyRelay::dropped_in_a_row() const {
  std::lock_guard lock(mutex_);
  uint64_t count = 0;
  // Counts adjacent pairs of consecutive numbers; for example, dropped {3, 4, 5, 9} gives 2.
  for (size_t i = 0; i + 1 < dropped_numbers_.size(); ++i) {
    if (dropped_numbers_[i + 1] == dropped_numbers_[i] + 1) ++count;
  }
  return count;
}

void LossyRelay::run(std::stop_token stop) {
  std::array<uint8_t, 2048> buffer{};
  std::uniform_real_distribution<double> coin(0.0, 1.0);
  uint64_t number = 0;
  while (!stop.stop_requested()) {
    pollfd pfd{socket_.fd(), POLLIN, 0};
    if (::poll(&pfd, 1, 20) <= 0) continue;
    const ssize_t n = ::recv(socket_.fd(), buffer.data(), buffer.size(), 0);
    if (n <= 0) continue;
    bool drop;
    {
      std::lock_guard lock(mutex_);
      // Read under the mutex because drop_only may swap the list from another thread.
      drop = use_list_ ? std::find(drop_list_.begin(), drop_list_.end(), number) != drop_list_.end()
                       : coin(rng_) < drop_rate_;
    }
    if (drop) {
      std::lock_guard lock(mutex_);
      dropped_numbers_.push_back(number);
    }
    // The count advances for dropped and forwarded datagrams alike, so numbers in the drop list
    // match arrival order.
    ++number;
    if (drop) {
      ++dropped_;
      continue;
    }
    socket_.send_to(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n)), to_);
    ++forwarded_;
  }
}

ArrivalRecorder::ArrivalRecorder() {
  UdpSocket::bind_any(0, &socket_);
  const int on = 1;
  ::setsockopt(socket_.fd(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  thread_.start("arrivals", [this](std::stop_token stop) { run(stop); });
}

ArrivalRecorder::~ArrivalRecorder() { thread_.stop(); }

std::vector<ArrivalRecorder::Time> ArrivalRecorder::arrivals() const {
  std::lock_guard lock(mutex_);
  return arrivals_;
}

size_t ArrivalRecorder::count() const {
  std::lock_guard lock(mutex_);
  return arrivals_.size();
}

void ArrivalRecorder::run(std::stop_token stop) {
  std::array<uint8_t, 2048> buffer{};
  alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(timespec))> control{};
  while (!stop.stop_requested()) {
    pollfd pfd{socket_.fd(), POLLIN, 0};
    if (::poll(&pfd, 1, 20) <= 0) continue;
    iovec iov{buffer.data(), buffer.size()};
    msghdr message{};
    message.msg_iov = &iov;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    if (::recvmsg(socket_.fd(), &message, 0) <= 0) continue;
    // This fallback is kept if no stamp message comes with the datagram.
    Time stamped = std::chrono::system_clock::now();
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
      timespec at{};
      std::memcpy(&at, CMSG_DATA(c), sizeof at);
      // The kernel stamp is a realtime timespec, so it is turned into a system_clock time point.
      stamped = Time(std::chrono::duration_cast<Time::duration>(std::chrono::seconds(at.tv_sec) +
                                                                std::chrono::nanoseconds(at.tv_nsec)));
    }
    std::lock_guard lock(mutex_);
    arrivals_.push_back(stamped);
  }
}

}  // namespace tvx::media::testing
