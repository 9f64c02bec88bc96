// What a peer (or any host) sends to a stream's port to disturb it, on loopback against a
// real stream: a sender that jumps to another timeline without a new SSRC must be heard
// again at once, and a flood of packets that each cause a log line must not fill the disk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "stack/base/log.h"
#include "stack/media/g711.h"
#include "tests/media_rtp/media_harness.h"

namespace tvx::media {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

Bytes rtp_packet(uint16_t seq, uint32_t ts, uint32_t ssrc, const Bytes& payload) {
  Bytes d(kRtpHeaderSize);
  RtpHeader h;
  h.pt = 0;
  h.seq = seq;
  h.ts = ts;
  h.ssrc = ssrc;
  rtp_write_header(h, std::span<uint8_t, kRtpHeaderSize>(d.data(), kRtpHeaderSize));
  d.insert(d.end(), payload.begin(), payload.end());
  return d;
}

// A raw RTP sender on loopback, standing in for a media server.
class RawSender {
 public:
  RawSender() { UdpSocket::bind_any(0, &socket_); }
  uint16_t port() const { return socket_.local_port(); }
  void send(const Bytes& datagram, uint16_t to_port) const {
    sockaddr_in to{};
    make_ipv4_address("127.0.0.1", to_port, &to);
    socket_.send_to(datagram, to);
  }

 private:
  UdpSocket socket_;
};

// ---- a timestamp jump without a new SSRC ----

struct JumpCase {
  const char* name;
  int jump_ms;  // how far the timestamps jump, back when negative
};

void PrintTo(const JumpCase& c, std::ostream* out) { *out << c.name; }

class TimestampJump : public ::testing::TestWithParam<JumpCase> {};

TEST_P(TimestampJump, TheNewToneReachesTheBridgeWithin200ms) {
  constexpr double kBeforeHz = 1000;
  constexpr double kAfterHz = 600;
  constexpr int kPacketsBefore = 40;  // 0.8 s
  constexpr int kPacketsAfter = 50;   // 1 s
  constexpr unsigned kSamples = 160;  // 20 ms of PCMU

  testing::AudioTap tap;
  auto endpoint = testing::make_null_endpoint({{}, [&](std::span<const int16_t> f) { tap.append(f); }});
  ASSERT_EQ(testing::create_free_transports(*endpoint), 0);
  RawSender far_end;
  int slot = -1;
  ASSERT_EQ(endpoint->stream_start(0, testing::params_for("PCMU", 0, far_end.port()), &slot), 0);
  ASSERT_EQ(endpoint->conference().connect(slot, 0), 0);
  const uint16_t to_port = endpoint->transport_rtp_port(0);

  const int64_t jump = int64_t{GetParam().jump_ms} * 8;
  size_t jump_at = 0;  // the played sample that the bridge was at when the jump was sent
  uint64_t n = 0;      // the tone's running sample
  const auto start = std::chrono::steady_clock::now();
  for (int k = 0; k < kPacketsBefore + kPacketsAfter; ++k) {
    std::this_thread::sleep_until(start + k * 20ms);
    const bool after = k >= kPacketsBefore;
    Bytes payload(kSamples);
    for (uint8_t& code : payload) {
      const double hz = after ? kAfterHz : kBeforeHz;
      code = g711::linear_to_ulaw(static_cast<int16_t>(8000 * std::sin(2 * M_PI * hz * static_cast<double>(n++) / 8000)));
    }
    const uint32_t ts = static_cast<uint32_t>(int64_t{50000} + int64_t{k} * kSamples + (after ? jump : 0));
    if (k == kPacketsBefore) jump_at = tap.samples().size();
    far_end.send(rtp_packet(static_cast<uint16_t>(7000 + k), ts, 0x5150AA01, payload), to_port);
  }
  std::this_thread::sleep_for(200ms);
  const std::vector<int16_t> heard = tap.samples();

  auto window = [&](size_t at) { return std::span<const int16_t>(heard.data() + at, kSamples); };
  constexpr size_t kLeadIn = 20 * kSamples;  // 0.4 s
  ASSERT_GT(jump_at, kLeadIn);
  EXPECT_GT(testing::tone_share(std::span<const int16_t>(heard.data() + jump_at - kLeadIn, kLeadIn), kBeforeHz), 0.6)
      << "no tone before the jump";
  size_t reached = 0;
  for (size_t at = jump_at; at + kSamples <= heard.size() && reached == 0; at += kSamples / 4) {
    if (testing::tone_share(window(at), kAfterHz) > 0.6 && testing::rms(window(at)) > 1000) reached = at + kSamples;
  }
  ASSERT_NE(reached, 0u) << "the tone after the jump was never heard";
  const double delay_ms = static_cast<double>(reached - jump_at) / 8.0;
  EXPECT_LE(delay_ms, 200.0);
  RecordProperty("delay_ms", std::to_string(delay_ms));
}

INSTANTIATE_TEST_SUITE_P(Jumps, TimestampJump,
                         ::testing::Values(JumpCase{"back_5s", -5000}, JumpCase{"back_300ms", -300},
                                           JumpCase{"ahead_500ms", 500}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ---- a flood of packets that each cause a log line ----

struct FloodCase {
  const char* name;
  const char* line;  // the text of the line each packet causes
  Bytes (*packet)(uint32_t n);
};

void PrintTo(const FloodCase& c, std::ostream* out) { *out << c.name; }

Bytes bad_version(uint32_t n) {
  Bytes d = rtp_packet(static_cast<uint16_t>(n), n * 160, 0x0BADBAD0, Bytes(160, 0xFF));
  d[0] = 0x40;  // version 1
  return d;
}

Bytes new_sender(uint32_t n) { return rtp_packet(static_cast<uint16_t>(n), n * 160, 0x10000 + n, Bytes(160, 0xFF)); }

class LogFlood : public ::testing::TestWithParam<FloodCase> {
 protected:
  void SetUp() override {
    path_ = std::filesystem::temp_directory_path() /
            ("tvx_flood_" + std::to_string(::getpid()) + "_" + GetParam().name + ".log");
    std::filesystem::remove(path_);
    base::log::set_level(base::log::kDefaultLevel);
    base::log::set_console_level(-1);
    ASSERT_EQ(base::log::set_file(path_.string()), 0);
  }
  void TearDown() override {
    base::log::set_file({});
    base::log::set_console_level(base::log::kDefaultLevel);
    std::filesystem::remove(path_);
  }

  std::filesystem::path path_;
};

TEST_P(LogFlood, AddsAtMostAKilobyteASecondAndCountsEveryPacket) {
  const FloodCase& c = GetParam();
  auto endpoint = testing::make_manual_endpoint();
  ASSERT_EQ(testing::create_free_transports(*endpoint), 0);
  RawSender attacker;
  int slot = -1;
  ASSERT_EQ(endpoint->stream_start(0, testing::params_for("PCMU", 0, attacker.port()), &slot), 0);
  const std::shared_ptr<Stream> stream = endpoint->stream(0);
  const uint16_t to_port = endpoint->transport_rtp_port(0);
  auto handled = [&] {
    const StreamStats s = stream->stats();
    return s.rx_discarded + s.rx_packets;
  };

  const auto start = std::chrono::steady_clock::now();
  uint32_t n = 0;
  while (std::chrono::steady_clock::now() - start < 2s) {
    for (int i = 0; i < 50; ++i) attacker.send(c.packet(n++), to_port);
    std::this_thread::sleep_for(1ms);  // lets the stream keep up rather than the socket drop
  }
  // Done once the stream has read everything that reached it.
  for (uint64_t before = ~0ull; before != handled();) {
    before = handled();
    std::this_thread::sleep_for(100ms);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const uint64_t flood = handled();
  ASSERT_GT(flood, 2000u) << "too few packets reached the stream to make a flood";
  const auto grown = std::filesystem::file_size(path_);
  EXPECT_LE(static_cast<double>(grown), 1024 + 1024 * seconds) << flood << " packets in " << seconds << " s";
  RecordProperty("bytes_per_second", std::to_string(static_cast<double>(grown) / seconds));
  RecordProperty("packets", std::to_string(flood));

  // A line after the flood carries the count of what was left out: none goes unnoticed.
  std::this_thread::sleep_for(1100ms);  // past the limit's second
  attacker.send(c.packet(n++), to_port);
  for (int i = 0; i < 100 && handled() == flood; ++i) std::this_thread::sleep_for(10ms);
  std::ifstream file(path_);
  const std::regex left_out(" \\((\\d+) more like this left out\\)$");
  uint64_t accounted = 0;
  for (std::string line; std::getline(file, line);) {
    if (line.find(c.line) == std::string::npos) continue;
    std::smatch m;
    accounted += 1 + (std::regex_search(line, m, left_out) ? std::stoull(m[1].str()) : 0);
  }
  // A new sender's first packet resets nothing.
  EXPECT_LE(accounted, handled());
  EXPECT_GE(accounted + 1, handled());
}

INSTANTIATE_TEST_SUITE_P(
    Floods, LogFlood,
    ::testing::Values(FloodCase{"bad_version", "RTP decode error: Invalid RTP version", bad_version},
                      FloodCase{"new_sender_each_packet", "Jitter buffer reset", new_sender}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace tvx::media
