#pragma once
// A media transport: the UDP socket pair of one stream, RTP on an even port and RTCP on the
// port after it, bound on every interface.
#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "stack/base/status.h"

namespace tvx::media {

using base::status_t;

class UdpSocket {
 public:
  UdpSocket() = default;
  explicit UdpSocket(int fd) : fd_(fd) {}
  ~UdpSocket();
  UdpSocket(UdpSocket&& other) noexcept : fd_(other.release()) {}
  UdpSocket& operator=(UdpSocket&& other) noexcept;
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Binds a non-blocking socket on port (0: any free port); 120000 + errno on failure.
  static status_t bind_any(uint16_t port, UdpSocket* out);

  int fd() const { return fd_; }
  uint16_t local_port() const;
  // Sends one datagram; 120000 + errno on failure.
  status_t send_to(std::span<const uint8_t> data, const sockaddr_in& to) const;

 private:
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  int fd_ = -1;
};

class MediaTransport {
 public:
  // Binds RTP on rtp_port and RTCP on rtp_port + 1; 120000 + EADDRINUSE when one is taken.
  static status_t create(uint16_t rtp_port, std::unique_ptr<MediaTransport>* out);

  MediaTransport(UdpSocket rtp, UdpSocket rtcp, uint16_t port)
      : rtp_(std::move(rtp)), rtcp_(std::move(rtcp)), rtp_port_(port) {}

  const UdpSocket& rtp() const { return rtp_; }
  const UdpSocket& rtcp() const { return rtcp_; }
  uint16_t rtp_port() const { return rtp_port_; }

 private:
  UdpSocket rtp_;
  UdpSocket rtcp_;
  uint16_t rtp_port_;
};

// An IPv4 socket address from text and port; false when the text is no IPv4 address.
bool make_ipv4_address(const std::string& addr, uint16_t port, sockaddr_in* out);

}  // namespace tvx::media
