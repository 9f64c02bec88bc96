/*
 * Runs one call's RTP audio as a bridge port. put_frame on the clock thread encodes a frame, or a
 * queued DTMF digit, into one RTP packet. on_rx_rtp on the media thread checks, splits and buffers
 * received payloads, and get_frame on the clock thread decodes or conceals what the jitter buffer
 * gives back. The jitter buffer is the only state both steps touch, guarded by jb_mutex_; the DTMF
 * queue and received digits are shared with callers under dtmf_mutex_, and the counters are
 * relaxed atomics read by stats(). poll_rtcp sends a sender report whose reception block comes
 * from the receiver's sequence state and the last sender report taken in by on_rx_rtcp.
 */
#include "stack/media/stream.h"

#include <algorithm>

#include "stack/base/log.h"
#include "stack/base/secure_random.h"
#include "stack/media/dtmf_event.h"
#include "stack/media/repeat_limiter.h"
#include "stack/media/rtcp.h"
#include "stack/media/stream_hooks.h"

namespace tvx::media {
namespace {

// Counted in event timestamp units; each frame's samples are added until this is reached.
constexpr uint16_t kDtmfDurationSamples = 1280;  // 160 ms per digit
constexpr unsigned kDtmfEndPackets = 3;          // the end packet goes out three times
constexpr size_t kMaxPacketSize = 1500;
constexpr auto kRtcpInterval = std::chrono::seconds(5);
// A timestamp further than this from where the sequence numbers put it is a new timeline.
constexpr unsigned kMaxTimelineSkewMs = 100;
// Received digits kept for reading: a long call must not keep one byte per event forever.
constexpr size_t kKeptRxDigits = 64;

// Room for 200 ms of audio at the codec's highest bit rate, within what one datagram holds.
size_t packet_buffer_size(const CodecDesc& codec, const std::string& cname) {
  // The integer steps run in this order: a 64000 bit/s codec gives 64000 / 8 * 200 / 1000 = 1600
  // bytes plus the header, which the clamp cuts to 1500; the lower bound grows with the CNAME's
  // length.
  const size_t wanted = kRtpHeaderSize + codec.max_bitrate / 8 * 200 / 1000;
  return std::clamp(wanted, 96 + cname.size(), kMaxPacketSize);
}

// The SSRC, first sequence number and first timestamp are unpredictable (RFC 3550 5.1).
uint32_t random32() { return base::secure_random_u32(); }

std::chrono::steady_clock::duration rtcp_interval() {
  // 0.5 to 1.5 times the interval, so that streams do not report in step.
  const auto base = std::chrono::duration_cast<std::chrono::milliseconds>(kRtcpInterval);
  // For the 5-second interval this is 2500 ms plus a value in 0..4999, so from 2.5 s up to just
  // under 7.5 s.
  return std::chrono::milliseconds(base.count() / 2 + random32() % static_cast<uint32_t>(base.count()));
}

}  // namespace

// Fails before building anything, either for a codec with no factory or for an address that cannot
// be read for either port.
status_t Stream::create(StreamConfig config, const MediaTransport& transport, std::shared_ptr<Stream>* out) {
  if (!config.codec.create) return base::kMediaErrCodecUnsupported;
  sockaddr_in rtp_to{};
  sockaddr_in rtcp_to{};
  // With no RTCP port negotiated, the RTCP peer is the RTP port plus one, e.g. 4000 gives 4001.
  const uint16_t rtcp_port = config.params.remote_rtcp_port != 0
                                 ? config.params.remote_rtcp_port
                                 : static_cast<uint16_t>(config.params.remote_rtp_port + 1);
  if (!make_ipv4_address(config.params.remote_addr, config.params.remote_rtp_port, &rtp_to) ||
      !make_ipv4_address(config.params.remote_addr, rtcp_port, &rtcp_to)) {
    return base::kErrInvalidArg;
  }
  *out = std::make_shared<Stream>(std::move(config), transport, rtp_to, rtcp_to);
  return base::kSuccess;
}

// Every initializer after config_ reads config_, not the moved-from parameter, which relies on
// config_ being declared first in the class. The encoder and decoder are separate instances from
// the same factory, so transmit and playout never share codec state.
Stream::Stream(StreamConfig config, const MediaTransport& transport, const sockaddr_in& rtp_to,
               const sockaddr_in& rtcp_to)
    : config_(std::move(config)),
      transport_(transport),
      rtp_to_(rtp_to),
      rtcp_to_(rtcp_to),
      has_destination_(rtp_to.sin_addr.s_addr != htonl(INADDR_ANY) && rtp_to.sin_port != 0),
      encoder_(config_.codec.create(config_.vad)),
      decoder_(config_.codec.create(config_.vad)),
      sender_(random32(), static_cast<uint16_t>(random32())),
      tx_ts_(random32()),
      packet_(packet_buffer_size(config_.codec, config_.cname)),
      zero_frame_(config_.codec.samples_per_frame, 0),
      timeline_(config_.codec.clock_rate * kMaxTimelineSkewMs / 1000),
      next_rtcp_(std::chrono::steady_clock::now() + rtcp_interval()),
      jitter_([this] {
        JitterBufferConfig jb = config_.jitter;
        // Never zero; get_frame applies the same floor, so buffer slots and read slices agree.
        jb.max_frame_bytes = std::max(config_.codec.frame_bytes, size_t{1});
        return jb;
      }()) {}

// Transmit stops with no destination or when the negotiated direction does not send; put_frame
// then returns before tx_ts_ moves.
bool Stream::tx_paused() const {
  return !has_destination_ || config_.params.direction == Direction::RecvOnly ||
         config_.params.direction == Direction::Inactive;
}

bool Stream::rx_paused() const {
  return config_.params.direction == Direction::SendOnly || config_.params.direction == Direction::Inactive;
}

void Stream::perror(const char* title, status_t status) const { stream_perror(config_.name.c_str(), title, status); }

// ---- transmit step (clock thread) ----

void Stream::put_frame(std::span<const int16_t> frame) {
  if (tx_paused()) return;
  // An empty frame still stands for one bridge frame of time, so timestamps keep pace with the
  // clock.
  const uint32_t samples = frame.empty() ? kBridgeFrameSamples : static_cast<uint32_t>(frame.size());
  // dtmf_tx_ is touched only on this thread, so only the queue read takes the lock; a digit in
  // progress is never cut short by a newly queued one.
  if (!dtmf_tx_.active) {
    std::lock_guard lock(dtmf_mutex_);
    if (!dtmf_queue_.empty() && config_.params.tx_event_pt >= 0) {
      // The event keeps the timestamp at which it starts, and every packet of this digit carries
      // it.
      dtmf_tx_ = DtmfTx{true, dtmf_queue_.front(), tx_ts_, 0, 0};
      dtmf_queue_.pop_front();
    }
  }
  if (dtmf_tx_.active) {
    send_event_packet(samples);
  } else {
    send_audio_packet(frame);
  }
  // Advances after every frame, whether audio, an event packet or nothing was sent, so audio after
  // a digit resumes at the right point.
  tx_ts_ += samples;
}

// With 160-sample frames the duration goes 160, 320, ... 1280. The eighth packet is the first end
// packet, two more repeat it with the same duration, and then the digit is finished.
void Stream::send_event_packet(uint32_t samples) {
  DtmfTx& ev = dtmf_tx_;
  // Only a digit's first packet still has duration 0 here, and it carries the marker bit.
  const bool first = ev.duration == 0;
  if (ev.end_sent == 0) {
    // Once an end packet has gone out the duration is left alone, so the repeats report the same
    // value.
    ev.duration = static_cast<uint16_t>(std::min<uint32_t>(ev.duration + samples, kDtmfDurationSamples));
  }
  const bool end = ev.duration >= kDtmfDurationSamples;
  TelephoneEvent te;
  te.event = ev.event;
  te.end = end;
  te.duration = ev.duration;
  const RtpHeader header = sender_.next_header(static_cast<uint8_t>(config_.params.tx_event_pt), first, ev.ts);
  rtp_write_header(header, std::span<uint8_t, kRtpHeaderSize>(packet_.data(), kRtpHeaderSize));
  telephone_event_write(te, std::span<uint8_t, 4>(packet_.data() + kRtpHeaderSize, 4));
  transport_.rtp().send_to(std::span<const uint8_t>(packet_.data(), kRtpHeaderSize + 4), rtp_to_);
  tx_events_.fetch_add(1, std::memory_order_relaxed);
  if (end && ++ev.end_sent >= kDtmfEndPackets) ev.active = false;
}

void Stream::send_audio_packet(std::span<const int16_t> frame) {
  // The bridge gave no audio: one frame of zeros keeps the far end's decoder fed.
  const std::span<const int16_t> pcm = frame.empty() ? std::span<const int16_t>(zero_frame_) : frame;
  // Encodes into the packet buffer just past the header, so the header can be written in place
  // afterwards.
  const std::span<uint8_t> payload_room(packet_.data() + kRtpHeaderSize, packet_.size() - kRtpHeaderSize);
  size_t payload_len = 0;
  const status_t status = encoder_->encode(pcm, payload_room, &payload_len);
  if (status != base::kSuccess) {
    perror("Codec encode() error", status);
    return;
  }
  const uint8_t pt = static_cast<uint8_t>(config_.params.tx_pt);
  if (const TxEncodedHook hook = stream_hooks().tx_encoded) {
    // The hook sees the whole buffer and may change both the payload bytes and their length.
    payload_len = hook(pt, std::span<uint8_t>(packet_), payload_len);
  }
  if (payload_len == 0) {
    // Nothing to send: the timestamp still moves on and the talkspurt ends.
    tx_marker_ = true;
    return;
  }
  // Keeps a hook from making the packet longer than the buffer's payload room.
  payload_len = std::min(payload_len, packet_.size() - kRtpHeaderSize);
  // The marker set at start or by a skipped packet goes on this packet and is then cleared.
  const RtpHeader header = sender_.next_header(pt, tx_marker_, tx_ts_);
  tx_marker_ = false;
  rtp_write_header(header, std::span<uint8_t, kRtpHeaderSize>(packet_.data(), kRtpHeaderSize));
  transport_.rtp().send_to(std::span<const uint8_t>(packet_.data(), kRtpHeaderSize + payload_len), rtp_to_);
  tx_packets_.fetch_add(1, std::memory_order_relaxed);
  tx_payload_bytes_.fetch_add(payload_len, std::memory_order_relaxed);
  // Kept for the RTCP sender report, which pairs it with a wall-clock time.
  tx_last_ts_.store(tx_ts_, std::memory_order_relaxed);
}

status_t Stream::dial_dtmf(std::string_view digits) {
  // Every digit is checked before the lock is taken, so a bad character leaves the queue
  // unchanged; an empty string succeeds and queues nothing.
  if (config_.params.tx_event_pt < 0) return base::kErrNotSupported;
  std::vector<uint8_t> events;
  for (char digit : digits) {
    const auto code = dtmf_event_code(digit);
    if (!code) return base::kErrInvalidArg;
    events.push_back(*code);
  }
  std::lock_guard lock(dtmf_mutex_);
  dtmf_queue_.insert(dtmf_queue_.end(), events.begin(), events.end());
  return base::kSuccess;
}

std::string Stream::received_digits() const {
  std::lock_guard lock(dtmf_mutex_);
  return rx_digits_;
}

// ---- receive step (media thread) ----

void Stream::on_rx_rtp(std::span<const uint8_t> datagram) {
  // Too short for an RTP header: dropped without being counted as discarded.
  if (datagram.size() < kRtpHeaderSize) return;
  const StreamHooks hooks = stream_hooks();
  RtpDecoded packet;
  status_t status = rtp_decode(datagram, &packet, hooks.rtp_payload_start);
  if (status != base::kSuccess) {
    perror("RTP decode error", status);
    rx_discarded_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  // Decode errors are counted even while receive is paused; valid packets are then dropped before
  // any sequence tracking.
  if (rx_paused()) return;

  // Checked before the event branch, so telephone events go through the same sequence tracking as
  // audio.
  const RtpSeqResult seq = receiver_.update(packet.header, config_.params.rx_pt, config_.params.rx_event_pt);
  if (seq.bad) {
    rx_bad_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  if (config_.params.rx_event_pt >= 0 && packet.header.pt == config_.params.rx_event_pt) {
    timeline_.forget();  // an event's timestamp stays at its start while its packets go on
    handle_event_packet(packet);
    return;
  }
  const auto arrival = std::chrono::steady_clock::now().time_since_epoch();
  // Arrival time in the codec's clock units, e.g. at 8000 Hz 1,000,000 us is 8000 units, then cut
  // to 32 bits like an RTP timestamp.
  const auto arrival_units = std::chrono::duration_cast<std::chrono::microseconds>(arrival).count() *
                             config_.codec.clock_rate / 1000000;
  receiver_.update_jitter(packet.header.ts, static_cast<uint32_t>(arrival_units));
  // An empty payload still feeds the jitter estimate but puts nothing into the buffer.
  if (packet.payload_len == 0) return;

  const CodecDesc& codec = config_.codec;
  // Slot length in timestamp units: 20 ms at 8000 Hz is 160, so a frame at timestamp 3200 goes to
  // slot 20.
  const uint32_t samples_per_slot = codec.frame_ms() * codec.clock_rate / 1000;
  {
    std::lock_guard lock(jb_mutex_);
    // On a sequence restart the buffer and the timeline start over, and this packet's payload is
    // not buffered.
    if (seq.restart) {
      jitter_.reset();
      timeline_.forget();
      log_repeated(4, config_.name.c_str(), "Jitter buffer reset");
    } else {
      RxFrameList list;
      status = codec_split(codec, std::span<const uint8_t>(packet.payload, packet.payload_len), packet.header.ts,
                           list.frames.data(), kMaxFramesPerSplit, &list.count);
      if (status != base::kSuccess) {
        perror("Codec parse() error", status);
        // A failed split still lets the hook run, with an empty list and the split's error status.
        list.count = 0;
      }
      // Counted before the hook, which may add frames; only the primary frames advance the
      // timeline.
      const unsigned primary_frames = list.count;
      if (hooks.rx_frames) status = hooks.rx_frames(config_.name.c_str(), codec, packet, list, status);
      const RtpTimeline::Jump jump = timeline_.check(packet.header.seq, packet.header.ts);
      // A marked packet ahead starts a talkspurt after silence (RFC 3551 section 4.1), which
      // the jitter buffer plays as it always has.
      const bool talkspurt = jump == RtpTimeline::Jump::Ahead && packet.header.marker;
      if (jump != RtpTimeline::Jump::None && !talkspurt) {
        // The sender went on with another timeline: start over on it, as for a new sender,
        // rather than drop or wait for frames for the jump's length. This packet is kept.
        jitter_.reset();
        log_repeated(4, config_.name.c_str(), "Jitter buffer reset");
      }
      for (unsigned i = 0; i < list.count; ++i) {
        const RxFrame& f = list.frames[i];
        jitter_.put(static_cast<uint32_t>(f.timestamp / samples_per_slot), std::span<const uint8_t>(f.buf, f.size));
      }
      // Only packets that yielded frames move the timeline, by their primary frames' length, e.g.
      // 2 * 160 = 320 units.
      if (primary_frames > 0) timeline_.follow(packet.header.seq, packet.header.ts, primary_frames * samples_per_slot);
    }
  }
  // Reported once the lock is released; the packet counts as received either way.
  if (status != base::kSuccess) perror("Jitter buffer put() error", status);
  rx_packets_.fetch_add(1, std::memory_order_relaxed);
  rx_payload_bytes_.fetch_add(packet.payload_len, std::memory_order_relaxed);
}

// Reports each digit once, however many packets carry it.
void Stream::handle_event_packet(const RtpDecoded& packet) {
  TelephoneEvent ev;
  if (!telephone_event_read(std::span<const uint8_t>(packet.payload, packet.payload_len), &ev)) return;
  // Every packet of one event carries the event's start timestamp; a new one is a new digit.
  if (have_rx_event_ && packet.header.ts == rx_event_ts_) return;
  // Remembered even for an event code above 15, so that event's repeated packets are skipped too.
  have_rx_event_ = true;
  rx_event_ts_ = packet.header.ts;
  // Codes 0 to 15 are the DTMF digits; other events are ignored.
  if (ev.event > 15) return;
  const char digit = dtmf_digit(ev.event);
  {
    std::lock_guard lock(dtmf_mutex_);
    rx_digits_.push_back(digit);
    // Drops the oldest digits beyond 64, keeping the newest at the end.
    if (rx_digits_.size() > kKeptRxDigits) rx_digits_.erase(0, rx_digits_.size() - kKeptRxDigits);
  }
  // Called after dtmf_mutex_ is released, so the callback may call received_digits().
  if (config_.on_dtmf) config_.on_dtmf(digit);
}

// ---- playout (clock thread) ----

bool Stream::get_frame(std::span<int16_t> frame) {
  if (rx_paused()) return false;
  const unsigned spf = config_.codec.samples_per_frame;
  // Whole codec frames that fit the bridge frame; a codec with no samples per frame yields none,
  // and the frame becomes silence.
  const size_t count = spf == 0 ? 0 : frame.size() / spf;
  constexpr size_t kMaxFrames = 8;
  std::array<JitterBuffer::Frame, kMaxFrames> kinds{};
  std::array<size_t, kMaxFrames> sizes{};
  const size_t frame_bytes = std::max(config_.codec.frame_bytes, size_t{1});
  std::array<uint8_t, kMaxFrames * 160> bytes{};
  // At most eight frames, and no more than fit the 1280-byte scratch area: a 160-sample bridge
  // frame with 160-sample, 160-byte codec frames gives min(1, 8, 8) = 1.
  const size_t n = std::min({count, kMaxFrames, bytes.size() / frame_bytes});
  {
    // Only the buffer reads are under the lock; decoding runs after it is released so puts from
    // the media thread are not held up.
    std::lock_guard lock(jb_mutex_);
    for (size_t i = 0; i < n; ++i) {
      kinds[i] = jitter_.get(std::span<uint8_t>(bytes.data() + i * frame_bytes, frame_bytes), &sizes[i]);
    }
  }
  bool audio = false;
  for (size_t i = 0; i < n; ++i) {
    const std::span<int16_t> pcm = frame.subspan(i * spf, spf);
    switch (kinds[i]) {
      case JitterBuffer::Frame::Normal:
        decoder_->decode(std::span<const uint8_t>(bytes.data() + i * frame_bytes, sizes[i]), pcm);
        decoded_frames_.fetch_add(1, std::memory_order_relaxed);
        audio = true;
        break;
      case JitterBuffer::Frame::Missing:
        decoder_->conceal(pcm);
        concealed_frames_.fetch_add(1, std::memory_order_relaxed);
        audio = true;
        break;
      case JitterBuffer::Frame::Empty:
        std::fill(pcm.begin(), pcm.end(), int16_t{0});
        break;
    }
  }
  // Samples past the last whole codec frame are filled with silence.
  std::fill(frame.begin() + static_cast<std::ptrdiff_t>(n * spf), frame.end(), int16_t{0});
  // True only when a frame was decoded or concealed; slots that are all Empty report no audio.
  return audio;
}

// ---- RTCP (media thread) ----

void Stream::on_rx_rtcp(std::span<const uint8_t> datagram) {
  RtcpReceived report;
  if (!rtcp_parse(datagram, &report)) return;
  rtcp_received_.fetch_add(1, std::memory_order_relaxed);
  if (report.has_sr) {
    // The sender report's timestamp is kept with the local time it arrived, from which the next
    // block's delay is measured.
    rx_lsr_ = report.lsr;
    rx_lsr_time_ = std::chrono::steady_clock::now();
  }
}

void Stream::poll_rtcp(std::chrono::steady_clock::time_point now) {
  if (now < next_rtcp_) return;
  // Rescheduled before the destination check, so a stream with no destination stays on its
  // randomised schedule without sending.
  next_rtcp_ = now + rtcp_interval();
  if (!has_destination_) return;
  RtcpSenderInfo info;
  info.ssrc = sender_.ssrc();
  const uint64_t packets = tx_packets_.load(std::memory_order_relaxed);
  info.has_sent = packets > 0;
  info.ntp = ntp_from_system_time(std::chrono::system_clock::now());
  info.rtp_ts = tx_last_ts_.load(std::memory_order_relaxed);
  // Packet and octet counts go out as 32-bit RTCP fields, keeping only the low 32 bits of the
  // 64-bit counters.
  info.packets = static_cast<uint32_t>(packets);
  info.octets = static_cast<uint32_t>(tx_payload_bytes_.load(std::memory_order_relaxed));
  RtcpReportBlock block;
  // A reception block is added only once the receiver has started.
  const bool has_block = receiver_.started();
  if (has_block) {
    block.ssrc = receiver_.ssrc();
    block.fraction_lost = receiver_.take_fraction_lost();
    block.cumulative_lost = receiver_.cumulative_lost();
    block.extended_max_seq = receiver_.extended_max_seq();
    block.jitter = receiver_.jitter();
    // Without a received sender report, lsr and dlsr keep the block's defaults.
    if (rx_lsr_ != 0) {
      block.lsr = rx_lsr_;
      const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(now - rx_lsr_time_).count();
      // Delay in units of 1/65536 second: 2 s gives 2,000,000 * 65536 / 1,000,000 = 131072.
      block.dlsr = static_cast<uint32_t>(delay * 65536 / 1000000);
    }
  }
  const std::vector<uint8_t> report = rtcp_build(info, has_block ? &block : nullptr, config_.cname);
  // Counted only when the send succeeds.
  if (transport_.rtcp().send_to(report, rtcp_to_) == base::kSuccess) {
    rtcp_sent_.fetch_add(1, std::memory_order_relaxed);
  }
}

StreamStats Stream::stats() const {
  StreamStats s;
  // Each counter is loaded on its own, so the totals are not one snapshot; only the jitter figures
  // are read together under the lock.
  s.tx_packets = tx_packets_.load();
  s.tx_payload_bytes = tx_payload_bytes_.load();
  s.tx_events = tx_events_.load();
  s.rx_packets = rx_packets_.load();
  s.rx_payload_bytes = rx_payload_bytes_.load();
  s.rx_discarded = rx_discarded_.load();
  s.rx_bad = rx_bad_.load();
  s.decoded_frames = decoded_frames_.load();
  s.concealed_frames = concealed_frames_.load();
  s.rtcp_sent = rtcp_sent_.load();
  s.rtcp_received = rtcp_received_.load();
  std::lock_guard lock(jb_mutex_);
  s.jitter = jitter_.stats();
  s.jitter_prefetch = jitter_.prefetch();
  return s;
}

}  // namespace tvx::media
