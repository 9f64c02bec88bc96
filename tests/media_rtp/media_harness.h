#pragma once
// Helpers for tests and benchmarks that run real streams on loopback: endpoints on free
// ports, tone sources and audio taps for the null device, tone analysis, and a lossy relay.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "stack/base/worker_thread.h"
#include "stack/media/media_endpoint.h"
#include "stack/media/transport_udp.h"

namespace tvx::media::testing {

// A sine tone, frame after frame.
class ToneSource {
 public:
  ToneSource(double hz, double amplitude) : hz_(hz), amplitude_(amplitude) {}
  void fill(std::span<int16_t> frame) {
    for (int16_t& s : frame) {
      s = static_cast<int16_t>(amplitude_ * std::sin(2 * M_PI * hz_ * static_cast<double>(n_++) / 8000.0));
    }
  }

 private:
  double hz_;
  double amplitude_;
  uint64_t n_ = 0;
};

// Collects what a null device plays.
class AudioTap {
 public:
  void append(std::span<const int16_t> frame) {
    std::lock_guard lock(mutex_);
    samples_.insert(samples_.end(), frame.begin(), frame.end());
  }
  std::vector<int16_t> samples() const {
    std::lock_guard lock(mutex_);
    return samples_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<int16_t> samples_;
};

double rms(std::span<const int16_t> samples);
// Share of the signal's power at hz (Goertzel over the whole span), 0..1.
double tone_share(std::span<const int16_t> samples, double hz);

// An endpoint whose bridge is clocked by the null device with the given I/O.
std::unique_ptr<MediaEndpoint> make_null_endpoint(NullDeviceIo io, bool no_vad = true);
// An endpoint whose bridge is ticked by hand.
std::unique_ptr<MediaEndpoint> make_manual_endpoint();
// Creates count transports at a free port base; 0 on success.
base::status_t create_free_transports(Endpoint& endpoint, unsigned count = 1);

// Stream parameters for sending to the peer's first transport (or to a relay port).
StreamParams params_for(const std::string& encoding, unsigned pt, uint16_t remote_rtp_port,
                        uint16_t remote_rtcp_port = 0, Direction direction = Direction::SendRecv);

// Forwards datagrams from its own port to a destination, dropping a share of them at random.
class LossyRelay {
 public:
  LossyRelay(uint16_t to_port, double drop_rate, uint32_t seed);
  ~LossyRelay();
  uint16_t port() const { return socket_.local_port(); }
  uint64_t forwarded() const { return forwarded_; }
  uint64_t dropped() const { return dropped_; }
  // Dropped datagrams that the next datagram followed into loss as well.
  uint64_t dropped_in_a_row() const;
  // Drops exactly the datagrams whose running number (from 0) is in the list, nothing else.
  void drop_only(std::vector<uint64_t> numbers);

 private:
  void run(std::stop_token stop);

  UdpSocket socket_;
  sockaddr_in to_{};
  double drop_rate_;
  std::mt19937 rng_;
  mutable std::mutex mutex_;
  std::vector<uint64_t> drop_list_;
  std::vector<uint64_t> dropped_numbers_;
  bool use_list_ = false;
  std::atomic<uint64_t> forwarded_{0};
  std::atomic<uint64_t> dropped_{0};
  base::WorkerThread thread_;
};

// The far end of a stream that only notes when each datagram reached its port, by the
// kernel's receive time stamp, so that a test thread the machine keeps waiting does not
// blur the times.
class ArrivalRecorder {
 public:
  using Time = std::chrono::system_clock::time_point;  // the kernel stamps in this clock
  ArrivalRecorder();
  ~ArrivalRecorder();
  uint16_t port() const { return socket_.local_port(); }
  std::vector<Time> arrivals() const;
  size_t count() const;

 private:
  void run(std::stop_token stop);

  UdpSocket socket_;
  mutable std::mutex mutex_;
  std::vector<Time> arrivals_;
  base::WorkerThread thread_;
};

}  // namespace tvx::media::testing
