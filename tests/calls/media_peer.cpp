/*
 * Plays the far end's audio on a loopback UDP socket. The constructor binds port zero so the
 * system picks a free port, reads that port back with getsockname, and only then starts the thread
 * that runs run(). run() polls the socket and the read end of a pipe; the destructor's byte on the
 * pipe ends the loop before the thread is joined and the descriptors closed. on_packet accepts RTP
 * version 2 only, appends one digit per new telephone-event timestamp to events_ under mutex_, and
 * answers each PCMU packet with a tone packet. sequence_ and timestamp_ are touched only on the
 * receiving thread.
 */
#include "tests/calls/media_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <stdexcept>

#include "stack/media/g711.h"

namespace tvx::app::testing {

namespace {

// The fixed RTP header length; payloads are read and written right after it.
constexpr size_t kRtpHeader = 12;
constexpr int kPcmuType = 0;
// 160 samples at 8000 Hz is 20 ms.
constexpr size_t kFrameSamples = 160;
constexpr uint32_t kPeerSsrc = 0x5eed1234;
constexpr char kEventDigits[] = "0123456789*#ABCD";

// One 20-ms frame of a 1 kHz tone (a whole number of periods, so every frame is the same).
std::array<uint8_t, kFrameSamples> tone_frame() {
  std::array<uint8_t, kFrameSamples> frame{};
  for (size_t i = 0; i < kFrameSamples; ++i) {
    // Sample i is 8000·sin(2π·i/8): one period is 8 samples, 160/8 = 20 periods, and amplitude
    // 8000 fits in int16.
    const double sample = 8000.0 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / 8000.0);
    frame[i] = media::g711::linear_to_ulaw(static_cast<int16_t>(sample));
  }
  return frame;
}

}  // namespace

MediaPeer::MediaPeer() {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The zeroed address leaves sin_port 0, so bind picks the port and getsockname is needed to
  // learn it; any failure throws before the thread exists.
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
    throw std::runtime_error("media peer: no socket");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { run(); });
}

MediaPeer::~MediaPeer() {
  const char stop = 1;
  (void)!::write(wake_[1], &stop, 1);
  if (thread_.joinable()) thread_.join();
  for (int fd : {fd_, wake_[0], wake_[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

std::string MediaPeer::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

void MediaPeer::run() {
  std::array<uint8_t, 2048> buffer{};
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // A failed poll, such as one interrupted by a signal, just polls again.
    if (::poll(fds, 2, -1) < 0) continue;
    // The wake pipe is checked first, so stopping wins even with datagrams still queued.
    if (fds[1].revents != 0) return;
    sockaddr_in from{};
    socklen_t from_size = sizeof from;
    const ssize_t got = ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &from_size);
    if (got > 0) on_packet(buffer.data(), static_cast<size_t>(got), &from, from_size);
  }
}

void MediaPeer::on_packet(const uint8_t* data, size_t size, const void* from, unsigned from_size) {
  // The version is the top two bits of byte 0.
  if (size < kRtpHeader || (data[0] >> 6) != 2) return;
  const int payload_type = data[1] & 0x7f;
  const uint32_t timestamp = (uint32_t{data[4]} << 24) | (uint32_t{data[5]} << 16) | (uint32_t{data[6]} << 8) | data[7];
  // Event payloads need 4 bytes; the first is the event code, so 11 gives '#', and codes from 16
  // up give '?'.
  if (payload_type == kTelephoneEventType && size >= kRtpHeader + 4) {
    std::lock_guard lock(mutex_);
    if (!have_event_ || timestamp != last_event_timestamp_) {
      const uint8_t event = data[kRtpHeader];
      events_ += event < 16 ? kEventDigits[event] : '?';
      have_event_ = true;
      last_event_timestamp_ = timestamp;
    }
    return;
  }
  if (payload_type != kPcmuType) return;
  ++audio_packets_;

  // Built once, on first use.
  static const std::array<uint8_t, kFrameSamples> kTone = tone_frame();
  std::array<uint8_t, kRtpHeader + kFrameSamples> packet{};
  packet[0] = 0x80;
  packet[1] = kPcmuType;
  ++sequence_;
  // Each reply advances the timestamp by one frame, 160, while the 16-bit sequence wraps after
  // 65535.
  timestamp_ += kFrameSamples;
  packet[2] = static_cast<uint8_t>(sequence_ >> 8);
  packet[3] = static_cast<uint8_t>(sequence_);
  for (int i = 0; i < 4; ++i) {
    packet[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(timestamp_ >> (24 - 8 * i));
    packet[8 + static_cast<size_t>(i)] = static_cast<uint8_t>(kPeerSsrc >> (24 - 8 * i));
  }
  std::copy(kTone.begin(), kTone.end(), packet.begin() + kRtpHeader);
  // The reply goes to whoever sent the packet; packets_sent_ counts only sends that succeeded.
  if (::sendto(fd_, packet.data(), packet.size(), 0, static_cast<const sockaddr*>(from), from_size) > 0) ++packets_sent_;
}

}  // namespace tvx::app::testing
