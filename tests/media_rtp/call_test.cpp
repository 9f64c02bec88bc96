// Two media endpoints in a real call on loopback, each bridge clocked by its own null
// device in real time: audio, DTMF and loss concealment end to end.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "media/red_install.h"
#include "tests/media_rtp/media_harness.h"

namespace tvx::media {
namespace {

using namespace std::chrono_literals;
using testing::AudioTap;
using testing::ToneSource;

constexpr double kToneHz = 1000;

// A one-way audio path: a tone into A's sound device, B's sound device output collected.
struct Call {
  explicit Call(double tone_hz = kToneHz) : tone(tone_hz, 8000) {
    a = testing::make_null_endpoint({[this](std::span<int16_t> f) { tone.fill(f); }, {}});
    b = testing::make_null_endpoint({{}, [this](std::span<const int16_t> f) { tap.append(f); }});
  }
  // Starts both streams; A sends to send_port (B's port unless a relay sits between).
  void start(const std::string& encoding, unsigned pt, Direction b_direction, uint16_t send_port = 0) {
    for (MediaEndpoint* e : {a.get(), b.get()}) {
      if (e->transport_count() == 0) {
        ASSERT_EQ(testing::create_free_transports(*e), 0);
      }
    }
    const uint16_t a_port = a->transport_rtp_port(0);
    const uint16_t b_port = b->transport_rtp_port(0);
    ASSERT_EQ(a->stream_start(0, testing::params_for(encoding, pt, send_port ? send_port : b_port, b_port + 1), &slot_a),
              0);
    ASSERT_EQ(b->stream_start(0, testing::params_for(encoding, pt, a_port, 0, b_direction), &slot_b), 0);
    ASSERT_EQ(a->conference().connect(0, slot_a), 0);
    ASSERT_EQ(b->conference().connect(slot_b, 0), 0);
  }
  std::vector<int16_t> last_second() const {
    const auto s = tap.samples();
    return s.size() > 8000 ? std::vector<int16_t>(s.end() - 8000, s.end()) : s;
  }

  ToneSource tone;
  AudioTap tap;
  std::unique_ptr<MediaEndpoint> a;
  std::unique_ptr<MediaEndpoint> b;
  int slot_a = -1;
  int slot_b = -1;
};

class CallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { red::install(); }
};

struct CodecCase {
  const char* encoding;
  unsigned pt;
  double min_share;  // of the tone's power in what arrives; a frame or two concealed on a loaded machine costs some
};

class ToneCallTest : public CallTest, public ::testing::WithParamInterface<CodecCase> {};

TEST_P(ToneCallTest, ToneArrivesAtTheFarEnd) {
  const CodecCase& c = GetParam();
  Call call;
  // One red sender per process: the block history is shared by every stream of it.
  const Direction b_direction = c.pt == 104 ? Direction::RecvOnly : Direction::SendRecv;
  call.start(c.encoding, c.pt, b_direction);
  std::this_thread::sleep_for(1500ms);

  const auto heard = call.last_second();
  ASSERT_EQ(heard.size(), 8000u);
  EXPECT_GT(testing::rms(heard), 3000) << "tone amplitude 8000 has rms 5657";
  EXPECT_LT(testing::rms(heard), 8000);
  EXPECT_GT(testing::tone_share(heard, kToneHz), c.min_share);
  EXPECT_LT(testing::tone_share(heard, 1500), 0.02);

  const StreamStats rx = call.b->stream(0)->stats();
  EXPECT_GT(rx.rx_packets, 50u);
  EXPECT_EQ(rx.rx_discarded, 0u);
  EXPECT_EQ(rx.rx_bad, 0u);
  EXPECT_LE(rx.concealed_frames, 2u);
  if (c.pt == 104) {
    // Every packet's block repeats the frames of the packet before it.
    EXPECT_GE(rx.jitter.replaced + rx.jitter.dropped_late, 2 * rx.rx_packets - 4);
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, ToneCallTest,
                         ::testing::Values(CodecCase{"PCMU", 0, 0.85}, CodecCase{"PCMA", 8, 0.85},
                                           CodecCase{"G729", 18, 0.75}, CodecCase{"red", 104, 0.75}),
                         [](const auto& param_info) { return std::string(param_info.param.encoding); });

TEST_F(CallTest, DtmfArrivesAsTelephoneEvents) {
  Call call;
  call.start("PCMU", 0, Direction::SendRecv);
  ASSERT_EQ(call.a->stream_dial_dtmf(0, "159#*0D"), 0);
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (call.b->stream(0)->received_digits().size() < 7 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(call.b->stream(0)->received_digits(), "159#*0D");
  std::this_thread::sleep_for(200ms);  // the last end packets
  EXPECT_EQ(call.a->stream(0)->stats().tx_events, 7u * 10u);
}

TEST_F(CallTest, RedConcealsAlmostNoSingleLossThatG729MustConceal) {
  // Both calls run side by side, each through a relay that drops 10% at random.
  Call g729;
  Call red;
  ASSERT_EQ(testing::create_free_transports(*g729.b), 0);
  ASSERT_EQ(testing::create_free_transports(*red.b), 0);
  testing::LossyRelay g729_relay(g729.b->transport_rtp_port(0), 0.10, 1234);
  testing::LossyRelay red_relay(red.b->transport_rtp_port(0), 0.10, 5678);
  g729.start("G729", 18, Direction::RecvOnly, g729_relay.port());
  red.start("red", 104, Direction::RecvOnly, red_relay.port());
  std::this_thread::sleep_for(8s);
  g729.a->stream_stop(0);
  red.a->stream_stop(0);
  std::this_thread::sleep_for(400ms);  // let B play out what is buffered

  const StreamStats g = g729.b->stream(0)->stats();
  const StreamStats r = red.b->stream(0)->stats();
  const uint64_t g_dropped = g729_relay.dropped();
  const uint64_t r_dropped = red_relay.dropped();
  const uint64_t r_in_a_row = red_relay.dropped_in_a_row();
  std::printf("G729: %llu of %llu packets dropped, %llu frames concealed\n", (unsigned long long)g_dropped,
              (unsigned long long)(g_dropped + g729_relay.forwarded()), (unsigned long long)g.concealed_frames);
  std::printf("red:  %llu of %llu packets dropped (%llu right after another), %llu frames concealed\n",
              (unsigned long long)r_dropped, (unsigned long long)(r_dropped + red_relay.forwarded()),
              (unsigned long long)r_in_a_row, (unsigned long long)r.concealed_frames);

  ASSERT_GE(g_dropped, 20u);
  ASSERT_GE(r_dropped, 20u);
  // Plain G.729 conceals both frames of every lost packet.
  EXPECT_GE(g.concealed_frames + 4, 2 * g_dropped);
  // red conceals only the first of two packets lost in a row.
  EXPECT_LE(r.concealed_frames, 2 * r_in_a_row + 4);
  EXPECT_LT(r.concealed_frames * 4, g.concealed_frames);
  // Sender reports reached the far end meanwhile.
  EXPECT_GE(g.rtcp_received, 1u);
  EXPECT_GE(r.rtcp_received, 1u);
}

TEST_F(CallTest, NullDeviceClocksTheCallInRealTime) {
  Call call;
  call.start("PCMU", 0, Direction::SendRecv);
  std::this_thread::sleep_for(500ms);
  const StreamStats tx0 = call.a->stream(0)->stats();
  const StreamStats rx0 = call.b->stream(0)->stats();
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(2s);
  const StreamStats tx1 = call.a->stream(0)->stats();
  const StreamStats rx1 = call.b->stream(0)->stats();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  // One 20-ms packet per tick, and the far end plays 10-ms frames at the same pace.
  const double packets_per_second = static_cast<double>(tx1.tx_packets - tx0.tx_packets) / seconds;
  const double frames_per_second =
      static_cast<double>(rx1.decoded_frames + rx1.concealed_frames - rx0.decoded_frames - rx0.concealed_frames) /
      seconds;
  EXPECT_NEAR(packets_per_second, 50, 5);
  EXPECT_NEAR(frames_per_second, 100, 10);
  EXPECT_EQ(rx1.concealed_frames, rx0.concealed_frames);
}

}  // namespace
}  // namespace tvx::media
