// Mouth-to-ear latency on loopback through the null device: tone bursts go into one
// endpoint's sound device, the far endpoint's sound device output is watched for their
// onset. `bench_media_latency [CODEC [BURSTS]]`, CODEC one of PCMU, PCMA, G729, red.
// Prints the median latency and the jitter buffer's prefetch; goal: under 60 ms plus the
// prefetch.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/red_install.h"
#include "stack/base/log.h"
#include "stack/media/media_endpoint.h"

namespace {

using namespace tvx;
using Clock = std::chrono::steady_clock;

constexpr unsigned kBurstEveryFrames = 50;  // one burst a second
constexpr unsigned kBurstFrames = 5;        // 100 ms of tone
constexpr int kThreshold = 2000;

struct Probe {
  std::mutex mutex;
  std::vector<Clock::time_point> sent;      // burst starts at the sending sound device
  std::vector<Clock::time_point> received;  // onsets at the receiving sound device
  unsigned frame = 0;
  uint64_t sample = 0;
  bool in_burst = false;
  unsigned quiet_frames = 100;

  void capture(std::span<int16_t> f) {
    const unsigned phase = frame++ % kBurstEveryFrames;
    if (phase == 0) {
      std::lock_guard lock(mutex);
      sent.push_back(Clock::now());
    }
    for (int16_t& s : f) {
      s = phase < kBurstFrames ? static_cast<int16_t>(10000 * std::sin(2 * M_PI * 1000 * double(sample) / 8000)) : 0;
      ++sample;
    }
  }
  void playback(std::span<const int16_t> f) {
    const auto now = Clock::now();
    const auto loud = std::find_if(f.begin(), f.end(), [](int16_t s) { return std::abs(s) > kThreshold; });
    if (loud == f.end()) {
      ++quiet_frames;
      return;
    }
    // A new burst: loud after at least 200 ms of quiet.
    if (quiet_frames >= 10) {
      const auto offset = std::chrono::microseconds(125 * (loud - f.begin()));
      std::lock_guard lock(mutex);
      received.push_back(now + offset);
    }
    quiet_frames = 0;
  }
};

std::unique_ptr<media::MediaEndpoint> null_endpoint(media::NullDeviceIo io) {
  media::EndpointConfig config;
  config.no_vad = true;
  media::ConferenceConfig conference;
  conference.clock = media::ClockSource::NullDevice;
  conference.ec_enabled = false;
  conference.null_io = std::move(io);
  return std::make_unique<media::MediaEndpoint>(config, conference);
}

bool create_transports(media::MediaEndpoint& e, uint16_t first) {
  for (uint16_t base = first; base < first + 2000; base += 2) {
    if (e.create_transports(base, 1) == 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string codec = argc > 1 ? argv[1] : "G729";
  const unsigned bursts = argc > 2 ? static_cast<unsigned>(std::stoul(argv[2])) : 8;
  const unsigned pt = codec == "PCMU" ? 0 : codec == "PCMA" ? 8 : codec == "red" ? 104 : 18;
  base::log::set_level(2);
  red::install();

  Probe probe;
  auto a = null_endpoint({[&](std::span<int16_t> f) { probe.capture(f); }, {}});
  auto b = null_endpoint({{}, [&](std::span<const int16_t> f) { probe.playback(f); }});
  if (!create_transports(*a, 45000) || !create_transports(*b, 47000)) return 1;
  media::StreamParams p;
  p.remote_addr = "127.0.0.1";
  p.encoding = codec;
  p.tx_pt = p.rx_pt = pt;
  p.remote_rtp_port = b->transport_rtp_port(0);
  int slot_a = -1, slot_b = -1;
  if (a->stream_start(0, p, &slot_a) != 0) return 1;
  p.remote_rtp_port = a->transport_rtp_port(0);
  p.direction = media::Direction::RecvOnly;
  if (b->stream_start(0, p, &slot_b) != 0) return 1;
  a->conference().connect(0, slot_a);
  b->conference().connect(slot_b, 0);

  std::this_thread::sleep_for(std::chrono::milliseconds(20 * kBurstEveryFrames * (bursts + 1) + 300));
  const media::StreamStats stats = b->stream(0)->stats();
  a.reset();
  b.reset();

  std::vector<double> latencies;
  {
    std::lock_guard lock(probe.mutex);
    // Each onset belongs to the last burst that started before it.
    for (const Clock::time_point& heard : probe.received) {
      const auto after = std::upper_bound(probe.sent.begin(), probe.sent.end(), heard);
      if (after == probe.sent.begin()) continue;
      latencies.push_back(std::chrono::duration<double, std::milli>(heard - *(after - 1)).count());
    }
  }
  if (latencies.empty()) {
    std::printf("no burst detected\n");
    return 1;
  }
  std::sort(latencies.begin(), latencies.end());
  const double prefetch_ms = stats.jitter_prefetch * 10.0;
  std::printf("mouth-to-ear latency (%s, loopback, null device): median %.1f ms (min %.1f, max %.1f, %zu bursts)\n",
              codec.c_str(), latencies[latencies.size() / 2], latencies.front(), latencies.back(), latencies.size());
  std::printf("jitter buffer prefetch %.0f ms; goal: under %.0f ms\n", prefetch_ms, 60 + prefetch_ms);
  return 0;
}
