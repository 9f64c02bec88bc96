/*
 * Wraps non-blocking IPv4 UDP sockets that own their descriptor, and pairs two of them, bound on
 * an even port and the next odd one, as a stream's RTP and RTCP transport; make_ipv4_address
 * builds the remote addresses that send_to takes.
 */
#include "stack/media/transport_udp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace tvx::media {

UdpSocket::~UdpSocket() {
  if (fd_ >= 0) ::close(fd_);
}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
  if (this != &other) {
    // Closes the descriptor held before; a self-move leaves it alone.
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

status_t UdpSocket::bind_any(uint16_t port, UdpSocket* out) {
  UdpSocket sock(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  // On any failure, sock's destructor closes the descriptor and out is left unchanged.
  if (sock.fd() < 0) return base::status_from_errno(errno);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(port);
  if (::bind(sock.fd(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    return base::status_from_errno(errno);
  }
  *out = std::move(sock);
  return base::kSuccess;
}

uint16_t UdpSocket::local_port() const {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  // 0 when the address cannot be read.
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  return ntohs(addr.sin_port);
}

status_t UdpSocket::send_to(std::span<const uint8_t> data, const sockaddr_in& to) const {
  const ssize_t sent =
      ::sendto(fd_, data.data(), data.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  return sent < 0 ? base::status_from_errno(errno) : base::kSuccess;
}

status_t MediaTransport::create(uint16_t rtp_port, std::unique_ptr<MediaTransport>* out) {
  // The RTP port must be even, and RTCP takes the next one, e.g. 4000 binds 4000 and 4001.
  if (rtp_port % 2 != 0 || rtp_port == 0xFFFF) return base::kErrInvalidArg;
  UdpSocket rtp;
  UdpSocket rtcp;
  status_t status = UdpSocket::bind_any(rtp_port, &rtp);
  if (status != base::kSuccess) return status;
  status = UdpSocket::bind_any(static_cast<uint16_t>(rtp_port + 1), &rtcp);
  // If the RTCP bind fails, the RTP socket is closed as it goes out of scope.
  if (status != base::kSuccess) return status;
  *out = std::make_unique<MediaTransport>(std::move(rtp), std::move(rtcp), rtp_port);
  return base::kSuccess;
}

bool make_ipv4_address(const std::string& addr, uint16_t port, sockaddr_in* out) {
  *out = sockaddr_in{};
  out->sin_family = AF_INET;
  out->sin_port = htons(port);
  // inet_pton takes only a dotted-decimal IPv4 address, so a host name fails; the port is set
  // either way.
  return ::inet_pton(AF_INET, addr.c_str(), &out->sin_addr) == 1;
}

}  // namespace tvx::media
