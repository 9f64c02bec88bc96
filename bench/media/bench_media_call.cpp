// CPU of one call, both directions, for callgrind: `bench_media_call MODE [SECONDS]`.
//   floor      bcg729 encoding and decoding the call's audio alone (two directions)
//   g729|red|pcmu  two media endpoints in a call on loopback; one thread clocks both
//              bridges, packet by packet (each tick waits until both packets arrived)
//   pcmu-realtime  a PCMU call clocked by two null devices in real time; prints CPU time
//   wav SECONDS PATH  writes the test audio as a WAV file (for baresip's audio source)
// run_callgrind.sh runs each mode for two durations under callgrind and takes the
// difference, so that start-up and tear-down cancel out; every thread is counted.
#include <sys/resource.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include "bench/media/bench_audio.h"
#include "media/red_install.h"
#include "stack/base/log.h"
#include "stack/media/media_endpoint.h"

namespace {

using namespace tvx;
// Each tick is one 20-ms frame of 160 samples at the test audio's 8000 Hz, so 50 ticks make one
// second of call.
constexpr unsigned kTicksPerSecond = 50;

// Measures the coder alone: each direction has its own encoder, decoder and test audio, so no
// coder state is shared between the two directions.
int run_floor(unsigned seconds) {
  struct Direction {
    // The encoder's argument 0 turns voice activity detection off, matching no_vad in the call
    // modes, so every frame is coded in full.
    bcg729EncoderChannelContextStruct* encoder = initBcg729EncoderChannel(0);
    bcg729DecoderChannelContextStruct* decoder = initBcg729DecoderChannel();
    bench::TestAudio audio;
  };
  std::array<Direction, 2> directions;
  std::array<int16_t, 160> pcm{};
  std::array<int16_t, 80> out{};
  std::array<uint8_t, 10> bits{};
  for (unsigned tick = 0; tick < seconds * kTicksPerSecond; ++tick) {
    for (Direction& d : directions) {
      d.audio.fill(pcm);
      // bcg729 codes 10-ms frames of 80 samples, so each 160-sample tick is encoded and decoded as
      // two halves.
      for (unsigned half = 0; half < 2; ++half) {
        uint8_t len = 0;
        bcg729Encoder(d.encoder, pcm.data() + 80 * half, bits.data(), &len);
        // The decoder gets the length the encoder reported, with no frame erasure, no SID frame
        // and no RFC 3389 payload; the decoded samples in out are discarded.
        bcg729Decoder(d.decoder, bits.data(), len, 0, 0, 0, out.data());
      }
    }
  }
  for (Direction& d : directions) {
    closeBcg729EncoderChannel(d.encoder);
    closeBcg729DecoderChannel(d.decoder);
  }
  std::printf("floor: bcg729 encode+decode, 2 directions, %u s\n", seconds);
  return 0;
}

// With a manual clock the conference advances only when step calls tick; with VAD and echo
// cancelling off, each tick should send one packet, which step's packet count relies on.
std::unique_ptr<media::MediaEndpoint> manual_endpoint() {
  media::EndpointConfig config;
  config.no_vad = true;
  media::ConferenceConfig conference;
  conference.clock = media::ClockSource::Manual;
  conference.ec_enabled = false;
  return std::make_unique<media::MediaEndpoint>(config, conference);
}

// Tries even base ports from first up to first + 1998 and keeps the first one where
// create_transports returns 0; the callers' ranges, 41000 and 43000, do not overlap.
bool create_transports(media::MediaEndpoint& e, uint16_t first) {
  for (uint16_t base = first; base < first + 2000; base += 2) {
    if (e.create_transports(base, 1) == 0) return true;
  }
  return false;
}

// Both streams share one StreamParams; only the remote port changes. Each endpoint's transports
// must exist before the other's stream starts, because it needs their RTP port.
int run_call(const std::string& encoding, unsigned pt, unsigned seconds) {
  auto a = manual_endpoint();
  auto b = manual_endpoint();
  if (!create_transports(*a, 41000) || !create_transports(*b, 43000)) {
    std::fprintf(stderr, "no free ports\n");
    return 1;
  }
  int slot_a = -1, slot_b = -1;
  media::StreamParams p;
  p.remote_addr = "127.0.0.1";
  p.encoding = encoding;
  p.tx_pt = p.rx_pt = pt;
  p.tx_event_pt = p.rx_event_pt = 101;
  p.remote_rtp_port = b->transport_rtp_port(0);
  if (a->stream_start(0, p, &slot_a) != 0) return 1;
  p.remote_rtp_port = a->transport_rtp_port(0);
  if (b->stream_start(0, p, &slot_b) != 0) return 1;
  // Slot 0 is wired to the stream's slot and back, so the audio given to tick is sent and the
  // received audio comes back through tick.
  a->conference().connect(0, slot_a);
  a->conference().connect(slot_a, 0);
  b->conference().connect(0, slot_b);
  b->conference().connect(slot_b, 0);
  const auto stream_a = a->stream(0);
  const auto stream_b = b->stream(0);

  bench::TestAudio audio_a, audio_b;
  std::array<int16_t, 160> cap_a{}, cap_b{}, play_a{}, play_b{};
  uint64_t expected = 0;
  // Waits after each tick until both streams have received expected packets, so the next tick
  // starts only once this tick's packets arrived. The 2-second deadline keeps a lost packet from
  // stalling the run forever.
  auto step = [&] {
    audio_a.fill(cap_a);
    audio_b.fill(cap_b);
    a->conference().tick(cap_a, play_a);
    b->conference().tick(cap_b, play_b);
    ++expected;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while ((stream_a->stats().rx_packets < expected || stream_b->stats().rx_packets < expected) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  };
  // Warm-up ticks also raise expected, so a 5-second run expects 50 + 250 = 300 packets per
  // direction.
  for (unsigned i = 0; i < kTicksPerSecond; ++i) step();  // warm up: prefetch, first packets
  for (unsigned i = 0; i < seconds * kTicksPerSecond; ++i) step();
  const media::StreamStats sa = stream_a->stats();
  const media::StreamStats sb = stream_b->stats();
  // Packets from a to b are counted by b's receiving stream, and the reverse by a's.
  std::printf("%s call: %u s, both directions; packets a->b %llu, b->a %llu, concealed %llu/%llu\n", encoding.c_str(),
              seconds, (unsigned long long)sb.rx_packets, (unsigned long long)sa.rx_packets,
              (unsigned long long)sb.concealed_frames, (unsigned long long)sa.concealed_frames);
  return 0;
}

// User plus system CPU time of the whole process, so the endpoints' own threads count as well.
double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& tv) { return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A PCMU call in real time: each bridge clocked by its null device, both directions, no
// playout. Prints the process's CPU seconds per second of call.
int run_realtime_pcmu(unsigned seconds) {
  bench::TestAudio audio_a, audio_b;
  auto null_endpoint = [](std::function<void(std::span<int16_t>)> capture) {
    media::EndpointConfig config;
    config.no_vad = true;
    media::ConferenceConfig conference;
    conference.clock = media::ClockSource::NullDevice;
    conference.ec_enabled = false;
    conference.null_io.capture = std::move(capture);
    return std::make_unique<media::MediaEndpoint>(config, conference);
  };
  auto a = null_endpoint([&](std::span<int16_t> f) { audio_a.fill(f); });
  auto b = null_endpoint([&](std::span<int16_t> f) { audio_b.fill(f); });
  if (!create_transports(*a, 41000) || !create_transports(*b, 43000)) return 1;
  media::StreamParams p;
  p.remote_addr = "127.0.0.1";
  p.encoding = "PCMU";
  p.tx_pt = p.rx_pt = 0;
  p.tx_event_pt = p.rx_event_pt = 101;
  int slot_a = -1, slot_b = -1;
  p.remote_rtp_port = b->transport_rtp_port(0);
  if (a->stream_start(0, p, &slot_a) != 0) return 1;
  p.remote_rtp_port = a->transport_rtp_port(0);
  if (b->stream_start(0, p, &slot_b) != 0) return 1;
  // Both endpoints are wired the same way: slot 0 to their stream's slot and back.
  for (auto [e, slot] : {std::pair{a.get(), slot_a}, std::pair{b.get(), slot_b}}) {
    e->conference().connect(0, slot);
    e->conference().connect(slot, 0);
  }
  // The first second is left out of the measurement, so stream start-up is not counted.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double cpu0 = cpu_seconds();
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpu = cpu_seconds() - cpu0;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // CPU time is divided by the measured wall time, not by seconds, so oversleeping does not
  // inflate the figure; for example, 0.02 CPU seconds over 5.0 wall seconds prints 0.0040.
  std::printf("tarnvox PCMU call: %.4f CPU seconds per second of call (%llu packets received)\n", cpu / wall,
              (unsigned long long)b->stream(0)->stats().rx_packets);
  return 0;
}

// An 8000-Hz mono 16-bit WAV file of the test audio, for a peer's audio source.
int write_wav(const std::string& path, unsigned seconds) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 1;
  // Two bytes per sample at 8000 samples a second: 5 seconds give 80000 data bytes.
  const uint32_t data_bytes = seconds * 8000 * 2;
  auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
  auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
  std::fwrite("RIFF", 1, 4, f);
  // The RIFF size counts everything after its own 8 bytes: the 36 header bytes that follow plus
  // the data.
  u32(36 + data_bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  // The fmt chunk is 16 bytes: format 1 (PCM), 1 channel, 8000 Hz, a byte rate of 16000 (8000 ×
  // 2), a block of 2 bytes and 16 bits per sample.
  u32(16);
  u16(1);
  u16(1);
  u32(8000);
  u32(16000);
  u16(2);
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(data_bytes);
  bench::TestAudio audio;
  std::array<int16_t, 160> frame{};
  for (unsigned i = 0; i < seconds * kTicksPerSecond; ++i) {
    audio.fill(frame);
    std::fwrite(frame.data(), 2, frame.size(), f);
  }
  std::fclose(f);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Without arguments the program runs the G.729 call for 5 seconds.
  const std::string mode = argc > 1 ? argv[1] : "g729";
  const unsigned seconds = argc > 2 ? static_cast<unsigned>(std::stoul(argv[2])) : 5;
  base::log::set_level(2);
  // red::install runs before any mode, ahead of every endpoint that is created.
  red::install();
  if (mode == "floor") return run_floor(seconds);
  if (mode == "g729") return run_call("G729", 18, seconds);
  if (mode == "red") return run_call("red", 104, seconds);
  if (mode == "pcmu") return run_call("PCMU", 0, seconds);
  if (mode == "pcmu-realtime") return run_realtime_pcmu(seconds);
  // The wav mode needs a path as its third argument; without one it falls through to the usage
  // message and exit code 2.
  if (mode == "wav" && argc > 3) return write_wav(argv[3], seconds);
  std::fprintf(stderr, "usage: %s floor|g729|red|pcmu|pcmu-realtime [seconds] | wav SECONDS PATH\n", argv[0]);
  return 2;
}
