#include "stack/sip/udp_transport.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace tvx::sip {
namespace {

// Room for the datagrams that arrive while the worker is busy or not scheduled: the
// system's default holds only about a hundred small ones, which a burst of requests fills
// in a few tens of milliseconds. The system caps the value at its own maximum.
constexpr int kReceiveBufferBytes = 2 * 1024 * 1024;

}  // namespace

UdpTransport::~UdpTransport() {
  if (fd_ >= 0) close(fd_);
}

status_t UdpTransport::open(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return base::status_from_errno(errno);
  // A smaller buffer only costs dropped requests under load, never the transport.
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kReceiveBufferBytes, sizeof kReceiveBufferBytes);
  const SocketAddress any = SocketAddress::from_ipv4(htonl(INADDR_ANY), port);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&any.sin), sizeof any.sin) != 0) {
    const int err = errno;
    close(fd);
    return base::status_from_errno(err);
  }
  sockaddr_in bound{};
  socklen_t len = sizeof bound;
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
  fd_ = fd;
  port_ = ntohs(bound.sin_port);
  return base::kSuccess;
}

status_t UdpTransport::send_to(const char* data, size_t length, const SocketAddress& dest) {
  if (fd_ < 0) return base::kSipErrTransportUnavailable;
  const ssize_t sent = sendto(fd_, data, length, 0, reinterpret_cast<const sockaddr*>(&dest.sin), sizeof dest.sin);
  if (sent < 0) return base::status_from_errno(errno);
  return base::kSuccess;
}

long UdpTransport::receive(char* buffer, size_t capacity, SocketAddress* source) {
  if (fd_ < 0) return -1;
  socklen_t len = sizeof source->sin;
  const ssize_t got = recvfrom(fd_, buffer, capacity, 0, reinterpret_cast<sockaddr*>(&source->sin), &len);
  if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
  return static_cast<long>(got);
}

std::string UdpTransport::local_ip_for(const SocketAddress& dest) {
  const uint32_t key = dest.sin.sin_addr.s_addr;
  auto it = local_ip_cache_.find(key);
  if (it != local_ip_cache_.end()) return it->second;
  std::string ip;
  if (local_ip_towards(dest, &ip) != base::kSuccess) ip = "127.0.0.1";
  local_ip_cache_.emplace(key, ip);
  return ip;
}

}  // namespace tvx::sip
