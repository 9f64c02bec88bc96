#pragma once
// The far end's audio for calls with sipp (which carries no audio here): an RTP socket on
// loopback that counts what our side sends, answers every audio packet with one of a
// 1 kHz tone (so audio flows both ways), and collects the telephone events it receives.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace tvx::app::testing {

class MediaPeer {
 public:
  static constexpr int kTelephoneEventType = 101;  // as the scenarios offer it

  MediaPeer();  // binds 127.0.0.1 on a free port and starts receiving
  ~MediaPeer();
  MediaPeer(const MediaPeer&) = delete;
  MediaPeer& operator=(const MediaPeer&) = delete;

  uint16_t port() const { return port_; }
  // PCMU packets received from our side.
  uint64_t audio_packets() const { return audio_packets_; }
  // Tone packets sent back.
  uint64_t packets_sent() const { return packets_sent_; }
  // The digits of the telephone events received, one per event (its retransmissions and
  // continuation packets share one RTP timestamp), in the order they began.
  std::string events() const;

 private:
  void run();
  void on_packet(const uint8_t* data, size_t size, const void* from, unsigned from_size);

  int fd_ = -1;
  int wake_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::atomic<uint64_t> audio_packets_{0};
  std::atomic<uint64_t> packets_sent_{0};
  mutable std::mutex mutex_;
  std::string events_;
  bool have_event_ = false;
  uint32_t last_event_timestamp_ = 0;
  uint16_t sequence_ = 0;
  uint32_t timestamp_ = 0;
  std::thread thread_;
};

}  // namespace tvx::app::testing
