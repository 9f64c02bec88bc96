// RTP decoding with the redundant block and a stream's receive step, on arbitrary datagrams.
// Input: a series of records, each one byte of length (plus one) then that many bytes; the
// top bit of the length byte picks the stream ("red" at 104 or G.729 at 18).
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "media/red_install.h"
#include "media/red_reader.h"
#include "stack/base/log.h"
#include "stack/media/media_endpoint.h"

namespace {

using namespace tvx;

struct Fixture {
  Fixture() {
    base::log::set_level(3);
    red::install();
    media::EndpointConfig config;
    config.no_vad = true;
    media::ConferenceConfig conference;
    conference.clock = media::ClockSource::Manual;
    endpoint = std::make_unique<media::MediaEndpoint>(config, conference);
    for (uint16_t base = 40000; base < 60000 && endpoint->create_transports(base, 2) != 0; base += 4) {
    }
    media::StreamParams p;
    p.remote_addr = "127.0.0.1";
    p.remote_rtp_port = 9;  // discard
    p.tx_event_pt = p.rx_event_pt = 101;
    int slot = -1;
    p.encoding = "red";
    p.tx_pt = p.rx_pt = 104;
    endpoint->stream_start(0, p, &slot);
    p.encoding = "G729";
    p.tx_pt = p.rx_pt = 18;
    endpoint->stream_start(1, p, &slot);
  }
  std::unique_ptr<media::MediaEndpoint> endpoint;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fixture;
  media::RtpDecoded decoded;
  red::decode_rtp(std::span<const uint8_t>(data, size), &decoded);

  std::array<int16_t, media::kBridgeFrameSamples> frame{};
  size_t pos = 0;
  while (pos < size) {
    const uint8_t head = data[pos++];
    const size_t len = std::min<size_t>((head & 0x7F) + 1u, size - pos);
    const auto stream = fixture.endpoint->stream((head & 0x80) ? 1 : 0);
    if (stream) {
      stream->on_rx_rtp(std::span<const uint8_t>(data + pos, len));
      stream->get_frame(frame);
    }
    pos += len;
  }
  return 0;
}
