// A stream's transmit step (the wire form of what it sends, telephone events) and receive
// step (block frames into the jitter buffer, errors and their log lines), driven by hand.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "media/red_codec.h"
#include "media/red_install.h"
#include "media/red_writer.h"
#include "stack/base/log.h"
#include "tests/media_rtp/media_harness.h"

namespace tvx::media {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::ToneSource;

// The same bytes as block_header(160, 20) in the decoder tests: follow bit with type 18, offset
// 160, block length 20, then primary type 18.
const Bytes kRedHeader = {0x92, 0x02, 0x80, 0x14, 0x12};

// A received packet's header and a copy of its payload, since the receive buffer is reused for the
// next datagram.
struct Captured {
  RtpHeader header;
  Bytes payload;
};

// A plain UDP socket standing in for the far end.
class FarEnd {
 public:
  // Port 0 binds to any free port; port() reports the one chosen.
  FarEnd() { UdpSocket::bind_any(0, &socket_); }
  uint16_t port() const { return socket_.local_port(); }
  // Waits up to wait_ms for the first datagram, then only 5 ms for each next one, so the read ends
  // soon after a burst; datagrams that do not decode as RTP are skipped.
  std::vector<Captured> read_all(int wait_ms = 50) {
    std::vector<Captured> out;
    std::array<uint8_t, 2048> buf{};
    pollfd pfd{socket_.fd(), POLLIN, 0};
    while (::poll(&pfd, 1, wait_ms) > 0) {
      const ssize_t n = ::recv(socket_.fd(), buf.data(), buf.size(), 0);
      if (n <= 0) break;
      RtpDecoded d;
      if (rtp_decode(std::span<const uint8_t>(buf.data(), static_cast<size_t>(n)), &d) != 0) continue;
      out.push_back({d.header, Bytes(d.payload, d.payload + d.payload_len)});
      wait_ms = 5;
    }
    return out;
  }

 private:
  UdpSocket socket_;
};

class StreamTest : public ::testing::Test {
 protected:
  // Installs the RED codec once, before any test of the suite runs.
  static void SetUpTestSuite() { red::install(); }

  // Each call makes a new manual endpoint, whose conference is ticked by hand, and starts stream 0
  // towards far_.
  void start(const std::string& encoding, unsigned pt) {
    endpoint_ = testing::make_manual_endpoint();
    ASSERT_EQ(testing::create_free_transports(*endpoint_), 0);
    ASSERT_EQ(endpoint_->stream_start(0, testing::params_for(encoding, pt, far_.port()), &slot_), 0);
    stream_ = endpoint_->stream(0);
    ASSERT_TRUE(stream_);
  }
  // Runs one bridge frame; slot 0 is connected to the stream only when with_tone is set, so
  // otherwise the stream gets no audio from the bridge.
  void tick(bool with_tone) {
    std::array<int16_t, kBridgeFrameSamples> captured{};
    std::array<int16_t, kBridgeFrameSamples> playback{};
    // The captured buffer always carries the tone; the connection decides whether the stream hears
    // it.
    tone_.fill(captured);
    if (with_tone) {
      endpoint_->conference().connect(0, slot_);
    } else {
      endpoint_->conference().disconnect(0, slot_);
    }
    endpoint_->conference().tick(captured, playback);
  }

  FarEnd far_;
  ToneSource tone_{700, 8000};
  std::unique_ptr<MediaEndpoint> endpoint_;
  std::shared_ptr<Stream> stream_;
  int slot_ = -1;
};

TEST_F(StreamTest, RedPacketsOnTheWire) {
  start("red", 104);
  // The RED history is global, so it is emptied here to get a zero block in the first packet.
  red::red_prev_payload.fill(0);
  red::red_prev_len = 0;

  tick(false);  // no audio from the bridge: one 10-ms frame of zeros, wrapped
  tick(true);
  tick(true);
  const auto packets = far_.read_all();
  ASSERT_EQ(packets.size(), 3u);
  const Bytes& silent = packets[0].payload;
  // 5 header bytes, 20 zero bytes of empty history and one 10-byte frame: 35.
  ASSERT_EQ(silent.size(), 35u);
  EXPECT_EQ(Bytes(silent.begin(), silent.begin() + 5), kRedHeader);
  EXPECT_EQ(Bytes(silent.begin() + 5, silent.begin() + 25), Bytes(20, 0));
  const Bytes silent_frame(silent.begin() + 25, silent.end());

  const Bytes& second = packets[1].payload;
  // 45 = 5 + 20 + 20: a 20-byte primary now, after a block that holds the earlier 10-byte frame
  // padded with 10 zero bytes to the announced 20.
  ASSERT_EQ(second.size(), 45u);
  EXPECT_EQ(Bytes(second.begin(), second.begin() + 5), kRedHeader);
  EXPECT_EQ(Bytes(second.begin() + 5, second.begin() + 15), silent_frame);
  EXPECT_EQ(Bytes(second.begin() + 15, second.begin() + 25), Bytes(10, 0));
  const Bytes& third = packets[2].payload;
  // Each block repeats the previous packet's primary.
  EXPECT_EQ(Bytes(third.begin() + 5, third.begin() + 25), Bytes(second.begin() + 25, second.end()));

  for (size_t i = 0; i < packets.size(); ++i) {
    EXPECT_EQ(packets[i].header.pt, 104);
    // Only the first packet carries the marker.
    EXPECT_EQ(packets[i].header.marker, i == 0);
    EXPECT_EQ(static_cast<uint16_t>(packets[i].header.seq - packets[0].header.seq), i);
    // Timestamps rise by 160 per tick.
    EXPECT_EQ(packets[i].header.ts - packets[0].header.ts, 160 * i);
  }
}

TEST_F(StreamTest, TelephoneEventsAreNotWrappedAndKeepTheHistory) {
  start("red", 104);
  tick(true);
  const auto before = far_.read_all();
  ASSERT_EQ(before.size(), 1u);
  // The last audio primary, which must come back as the next block.
  const Bytes last_audio(before[0].payload.begin() + 25, before[0].payload.end());

  ASSERT_EQ(stream_->dial_dtmf("5"), 0);
  for (int i = 0; i < 10; ++i) tick(true);
  const auto events = far_.read_all();
  ASSERT_EQ(events.size(), 10u);  // 160 ms in 20-ms steps, the end three times
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].header.pt, 101);
    ASSERT_EQ(events[i].payload.size(), 4u);
    EXPECT_EQ(events[i].payload[0], 5);
    EXPECT_EQ(events[i].header.ts, events[0].header.ts);
    EXPECT_EQ(events[i].header.marker, i == 0);
    // The end bit, 0x80 in the second payload byte, is set on the last three packets, indices 7 to
    // 9.
    EXPECT_EQ((events[i].payload[1] & 0x80) != 0, i >= 7) << i;
    const unsigned duration = events[i].payload[2] << 8 | events[i].payload[3];
    // The duration grows by 160 per packet up to 8 × 160 = 1280, which the end packets repeat.
    EXPECT_EQ(duration, std::min(160u * static_cast<unsigned>(i + 1), 1280u));
  }
  // The event starts at the tick after the audio packet.
  EXPECT_EQ(events[0].header.ts, before[0].header.ts + 160);

  tick(true);
  const auto after = far_.read_all();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].header.pt, 104);
  // Events leave the history alone, so the block is still the last audio frame.
  EXPECT_EQ(Bytes(after[0].payload.begin() + 5, after[0].payload.begin() + 25), last_audio);
  // Ten event ticks plus this one: 11 × 160 after the first audio packet.
  EXPECT_EQ(after[0].header.ts, before[0].header.ts + 11 * 160);
}

TEST_F(StreamTest, RedUnderAnotherPayloadTypeIsPlainG729) {
  // A value that the stream must not overwrite while RED runs under another payload type.
  red::red_prev_len = 7;  // must stay as it is
  start("red", 96);
  tick(true);
  const auto packets = far_.read_all();
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].header.pt, 96);
  // A bare 20-byte payload with no block header.
  EXPECT_EQ(packets[0].payload.size(), 20u);
  EXPECT_EQ(red::red_prev_len, 7);
}

TEST_F(StreamTest, PausedStreamSendsNothing) {
  endpoint_ = testing::make_manual_endpoint();
  ASSERT_EQ(testing::create_free_transports(*endpoint_), 0);
  ASSERT_EQ(endpoint_->stream_start(0, testing::params_for("PCMU", 0, far_.port(), 0, Direction::RecvOnly), &slot_),
            0);
  tick(true);
  // A shorter wait is enough, since nothing is expected.
  EXPECT_TRUE(far_.read_all(30).empty());
}

TEST_F(StreamTest, FarEndHoldingWithTheAnyAddressIsSentNeitherRtpNorRtcp) {
  // Linux delivers what goes to 0.0.0.0 to this host, where far_ listens on every address.
  for (const char* address : {"0.0.0.0", "127.0.0.1"}) {
    endpoint_ = testing::make_manual_endpoint();
    ASSERT_EQ(testing::create_free_transports(*endpoint_), 0);
    StreamParams p = testing::params_for("PCMU", 0, far_.port(), far_.port());
    p.remote_addr = address;
    ASSERT_EQ(endpoint_->stream_start(0, p, &slot_), 0);
    stream_ = endpoint_->stream(0);
    tick(true);
    // A time an hour ahead makes an RTCP report due at once.
    stream_->poll_rtcp(std::chrono::steady_clock::now() + std::chrono::hours(1));
    const bool held = std::string(address) == "0.0.0.0";
    // far_ counts the RTCP report too: it reads as a packet of the version RTP has.
    EXPECT_EQ(far_.read_all().size(), held ? 0u : 2u) << address;
    EXPECT_EQ(stream_->stats().rtcp_sent, held ? 0u : 1u) << address;
  }
}

TEST_F(StreamTest, DtmfNeedsANegotiatedEventAndValidDigits) {
  endpoint_ = testing::make_manual_endpoint();
  ASSERT_EQ(testing::create_free_transports(*endpoint_), 0);
  StreamParams p = testing::params_for("PCMU", 0, far_.port());
  // -1 means no telephone-event type was negotiated.
  p.tx_event_pt = -1;
  ASSERT_EQ(endpoint_->stream_start(0, p, &slot_), 0);
  EXPECT_EQ(endpoint_->stream_dial_dtmf(0, "1"), base::kErrNotSupported);
  // Stream 1 was never started.
  EXPECT_EQ(endpoint_->stream_dial_dtmf(1, "1"), base::kErrInvalidOp);
  p.tx_event_pt = 101;
  ASSERT_EQ(endpoint_->stream_start(0, p, &slot_), 0);
  // One invalid character refuses the whole string.
  EXPECT_EQ(endpoint_->stream_dial_dtmf(0, "12x"), base::kErrInvalidArg);
  EXPECT_EQ(endpoint_->stream_dial_dtmf(0, "0123456789*#ABCD"), 0);
}

// ---- receive step ----

Bytes rtp(uint8_t pt, uint16_t seq, uint32_t ts, const Bytes& payload, uint32_t ssrc = 0x11223344) {
  // A fixed 12-byte header written by rtp_write_header, with the payload appended after it.
  Bytes d(12);
  RtpHeader h;
  h.pt = pt;
  h.seq = seq;
  h.ts = ts;
  h.ssrc = ssrc;
  rtp_write_header(h, std::span<uint8_t, 12>(d.data(), 12));
  d.insert(d.end(), payload.begin(), payload.end());
  return d;
}

// kRedHeader announces a 20-byte block, so block must be 20 bytes for the primary to be found
// where it was placed.
Bytes red_payload(const Bytes& block, const Bytes& primary) {
  Bytes p = kRedHeader;
  p.insert(p.end(), block.begin(), block.end());
  p.insert(p.end(), primary.begin(), primary.end());
  return p;
}

class StreamReceiveTest : public StreamTest {
 protected:
  // Level-4 lines are kept as "level sender text", the form that logged and lines_of compare
  // against.
  void SetUp() override {
    base::log::set_level(4);
    base::log::set_sink([this](int level, std::string_view sender, std::string_view text) {
      std::lock_guard lock(log_mutex_);
      log_.push_back(std::to_string(level) + " " + std::string(sender) + " " + std::string(text));
    });
  }
  // The sink captures this, so it is removed before the fixture goes away.
  void TearDown() override { base::log::set_sink({}); }

  // Feeds the datagram straight to the receive step, without a socket.
  void receive(const Bytes& datagram) { stream_->on_rx_rtp(datagram); }
  // Plays one 20-ms frame out of the stream.
  void play() {
    std::array<int16_t, kBridgeFrameSamples> frame{};
    stream_->get_frame(frame);
  }
  bool logged(const std::string& line) {
    std::lock_guard lock(log_mutex_);
    return std::find(log_.begin(), log_.end(), line) != log_.end();
  }
  // Returns one sender's level-4 lines, matched by the prefix "4 sender ".
  std::vector<std::string> lines_of(const std::string& sender) {
    std::lock_guard lock(log_mutex_);
    std::vector<std::string> out;
    for (const std::string& line : log_) {
      if (line.compare(0, sender.size() + 3, "4 " + sender + " ") == 0) out.push_back(line);
    }
    return out;
  }

  std::mutex log_mutex_;
  std::vector<std::string> log_;
  // Two 10-byte frames.
  const Bytes frame20_ = Bytes(20, 0x5A);
  static constexpr uint32_t kTs = 160000;
};

TEST_F(StreamReceiveTest, LostPacketIsRefilledFromTheNextBlock) {
  start("red", 104);
  receive(rtp(104, 1, kTs, red_payload(Bytes(20, 0), frame20_)));
  receive(rtp(104, 2, kTs + 160, red_payload(frame20_, frame20_)));
  play();  // prefetch reached: plays the first packet
  // Packet 3 (kTs + 320) is lost; packet 4 brings it in its block.
  receive(rtp(104, 4, kTs + 480, red_payload(frame20_, frame20_)));
  play();
  play();
  play();
  const StreamStats s = stream_->stats();
  EXPECT_EQ(s.concealed_frames, 0u);
  // Four plays of 20 ms are eight 10-ms frames, all decoded because packet 4's block, 160 back,
  // covers kTs + 320.
  EXPECT_EQ(s.decoded_frames, 8u);
  EXPECT_EQ(s.jitter.dropped_late, 2u);  // the first packet's block lies before the stream's start
}

TEST_F(StreamReceiveTest, WithoutBlockTheLossIsConcealed) {
  start("G729", 18);
  receive(rtp(18, 1, kTs, frame20_));
  receive(rtp(18, 2, kTs + 160, frame20_));
  play();
  receive(rtp(18, 4, kTs + 480, frame20_));
  play();
  play();
  play();
  const StreamStats s = stream_->stats();
  // Packet 3's two frames are concealed and the other six are decoded.
  EXPECT_EQ(s.concealed_frames, 2u);
  EXPECT_EQ(s.decoded_frames, 6u);
}

TEST_F(StreamReceiveTest, BlockForPlayedSlotsIsDropped) {
  start("red", 104);
  receive(rtp(104, 1, kTs, red_payload(Bytes(20, 0), frame20_)));
  receive(rtp(104, 2, kTs + 160, red_payload(frame20_, frame20_)));
  play();
  play();
  // Its block covers kTs + 160, which has already been played.
  receive(rtp(104, 3, kTs + 320, red_payload(frame20_, frame20_)));
  EXPECT_EQ(stream_->stats().jitter.dropped_late, 4u);  // 2 from the first block, 2 from this one
}

TEST_F(StreamReceiveTest, EmptyPrimaryIsIgnoredWithItsBlock) {
  start("red", 104);
  receive(rtp(104, 1, kTs, red_payload(frame20_, {})));
  // A packet with no primary is dropped whole, before it is counted.
  EXPECT_EQ(stream_->stats().jitter.put, 0u);
  EXPECT_EQ(stream_->stats().rx_packets, 0u);
}

TEST_F(StreamReceiveTest, PausedDecodingPutsNothingAndReadsNoBlockOrEvent) {
  // Directions that do not receive: neither audio nor events are taken in.
  for (const Direction direction : {Direction::SendOnly, Direction::Inactive}) {
    endpoint_ = testing::make_manual_endpoint();
    ASSERT_EQ(testing::create_free_transports(*endpoint_), 0);
    ASSERT_EQ(endpoint_->stream_start(0, testing::params_for("red", 104, far_.port(), 0, direction), &slot_), 0);
    stream_ = endpoint_->stream(0);
    receive(rtp(104, 1, kTs, red_payload(frame20_, frame20_)));
    receive(rtp(104, 2, kTs + 160, red_payload(frame20_, frame20_)));
    // A telephone event for digit 5, which must not reach received_digits here.
    receive(rtp(101, 3, kTs + 320, Bytes{0x05, 0x0A, 0x00, 0xA0}));
    const StreamStats s = stream_->stats();
    EXPECT_EQ(s.jitter.put + s.jitter.dropped_late, 0u) << static_cast<int>(direction);
    EXPECT_EQ(s.rx_packets, 0u);
    EXPECT_EQ(s.rx_bad, 0u);
    EXPECT_EQ(stream_->received_digits(), "");
  }
}

TEST_F(StreamReceiveTest, FailedSplitsAreLoggedPrimaryThenBlockThenPut) {
  // A codec whose split always fails: the primary split and the block split each log
  // "Codec parse() error", then the put step reports the last split's status.
  UdpSocket rtp_socket;
  UdpSocket rtcp_socket;
  ASSERT_EQ(UdpSocket::bind_any(0, &rtp_socket), 0);
  ASSERT_EQ(UdpSocket::bind_any(0, &rtcp_socket), 0);
  // The stream is built directly so that the codec's frame size can be 0, which makes every split
  // fail.
  const MediaTransport transport(std::move(rtp_socket), std::move(rtcp_socket), 0);
  StreamConfig config;
  config.name = "stream5";
  config.codec = red::red_codec_desc();
  config.codec.frame_bytes = 0;
  config.params = testing::params_for("red", 104, far_.port());
  std::shared_ptr<Stream> stream;
  ASSERT_EQ(Stream::create(config, transport, &stream), 0);

  stream->on_rx_rtp(rtp(104, 1, kTs, red_payload(frame20_, frame20_)));
  const std::string parse = "4 stream5 Codec parse() error: Invalid argument (PJ_EINVAL) [err:70004]";
  const std::string put = "4 stream5 Jitter buffer put() error: Invalid argument (PJ_EINVAL) [err:70004]";
  // Two parse lines, for the primary and the block, then one put line.
  EXPECT_EQ(lines_of("stream5"), (std::vector<std::string>{parse, parse, put}));
  EXPECT_EQ(stream->stats().jitter.put, 0u);
  // The packet is counted even though nothing was put.
  EXPECT_EQ(stream->stats().rx_packets, 1u);
}

TEST_F(StreamReceiveTest, BlockBeyondTheDatagramIsADecodeError) {
  start("red", 104);
  Bytes payload = red_payload(frame20_, frame20_);
  payload[3] = 100;  // announces 100 bytes of block
  receive(rtp(104, 1, kTs, payload));
  // The 100 announced bytes exceed the 40 that follow, so the whole packet is refused.
  EXPECT_TRUE(logged("4 stream0 RTP decode error: Invalid RTP packet length (PJMEDIA_RTP_EINLEN) [err:220125]"));
  EXPECT_EQ(stream_->stats().rx_discarded, 1u);
  EXPECT_EQ(stream_->stats().jitter.put, 0u);
  // A 12-byte datagram whose first byte 0x40 puts version 1.
  receive(Bytes{0x40, 104, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1});
  EXPECT_TRUE(logged("4 stream0 RTP decode error: Invalid RTP version (PJMEDIA_RTP_EINVER) [err:220122]"));
  EXPECT_EQ(stream_->stats().rx_discarded, 2u);
}

TEST_F(StreamReceiveTest, StatisticsCountThePrimaryPayloadOnly) {
  start("red", 104);
  receive(rtp(104, 1, kTs, red_payload(frame20_, frame20_)));
  // Only the 20-byte primary counts, not the 25 bytes of block header and block.
  EXPECT_EQ(stream_->stats().rx_payload_bytes, 20u);
  EXPECT_EQ(stream_->stats().jitter.put, 2u);  // the block's two frames lie before the start
}

TEST_F(StreamReceiveTest, TelephoneEventGoesToDtmfNotToTheJitterBuffer) {
  start("red", 104);
  // Event 5, end bit clear, duration 0x00A0 = 160.
  receive(rtp(101, 1, kTs, Bytes{0x05, 0x0A, 0x00, 0xA0}));
  receive(rtp(101, 2, kTs, Bytes{0x05, 0x0A, 0x01, 0x40}));  // same event, longer
  // Event 11 with the end bit set maps to '#', position 11 in the digit order used further down.
  receive(rtp(101, 3, kTs + 800, Bytes{0x0B, 0x8A, 0x00, 0xA0}));
  EXPECT_EQ(stream_->received_digits(), "5#");
  EXPECT_EQ(stream_->stats().jitter.put, 0u);
}

TEST_F(StreamReceiveTest, TimestampJumpRestartsTheJitterBufferUnlessATalkspurtStartsAhead) {
  struct Row {
    const char* what;
    int jump_ms;
    bool marker;
    bool restarts;
  };
  const Row rows[] = {{"ahead", 300, false, true}, {"ahead after silence", 300, true, false},
                      {"back, marked", -300, true, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    {
      std::lock_guard lock(log_mutex_);
      log_.clear();
    }
    start("PCMU", 0);
    receive(rtp(0, 1, kTs, Bytes(160, 0xFF)));
    receive(rtp(0, 2, kTs + 160, Bytes(160, 0xFF)));
    // jump_ms * 8 turns milliseconds into timestamp units, so 300 ms is 2400.
    Bytes jumped = rtp(0, 3, static_cast<uint32_t>(kTs + 320 + r.jump_ms * 8), Bytes(160, 0xFF));
    // 0x80 in the second header byte is the marker bit, which starts a talkspurt.
    if (r.marker) jumped[1] |= 0x80;
    receive(jumped);
    EXPECT_EQ(logged("4 stream0 Jitter buffer reset"), r.restarts);
    // Three packets of two 10-ms frames each.
    EXPECT_EQ(stream_->stats().jitter.put, 6u);  // the jumping packet is kept either way
  }
}

TEST_F(StreamReceiveTest, OnlyTheMostRecentReceivedDigitsAreKept) {
  start("PCMU", 0);
  const std::string digits = "0123456789*#ABCD";
  std::string sent;
  for (uint16_t i = 0; i < 1000; ++i) {
    const auto event = static_cast<uint8_t>(i % digits.size());
    // Each packet is a finished event, end bit set, with its own timestamp 1280 apart, so each
    // counts as a new digit.
    receive(rtp(101, i, kTs + 1280u * i, Bytes{event, 0x8A, 0x05, 0x00}));
    sent.push_back(digits[event]);
  }
  // Only the last 64 of the 1000 digits remain.
  EXPECT_EQ(stream_->received_digits(), sent.substr(sent.size() - 64));
}

TEST_F(StreamReceiveTest, ForeignPayloadTypeIsRefused) {
  start("red", 104);
  receive(rtp(0, 1, kTs, Bytes(160, 0xFF)));
  // Payload type 0 is neither 104 nor the event type.
  EXPECT_EQ(stream_->stats().rx_bad, 1u);
  EXPECT_EQ(stream_->stats().jitter.put, 0u);
}

TEST_F(StreamReceiveTest, NewSenderResetsTheJitterBuffer) {
  start("PCMU", 0);
  receive(rtp(0, 1, kTs, Bytes(160, 0xFF)));
  receive(rtp(0, 2, kTs + 160, Bytes(160, 0xFF)));
  // A new SSRC, with a sequence and timestamp unrelated to the earlier ones.
  receive(rtp(0, 900, 5000, Bytes(160, 0xFF), 0x99999999));
  EXPECT_TRUE(logged("4 stream0 Jitter buffer reset"));
  EXPECT_EQ(stream_->stats().jitter.put, 4u);  // the restarting packet itself is not put
  receive(rtp(0, 901, 5160, Bytes(160, 0xFF), 0x99999999));
  // The next packet from the new sender is put: two more frames.
  EXPECT_EQ(stream_->stats().jitter.put, 6u);
}

}  // namespace
}  // namespace tvx::media
