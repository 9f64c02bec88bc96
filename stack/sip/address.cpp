/*
 * IPv4 address helpers built on sockaddr_in. SocketAddress keeps the address and port in network
 * byte order and turns them into text; parse_ipv4 accepts dotted numbers only, resolve falls back
 * from it to a blocking getaddrinfo, and local_ip_towards asks the kernel which source address a
 * route would use.
 */
#include "stack/sip/address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tvx::sip {

std::string SocketAddress::ip() const {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &sin.sin_addr, text, sizeof text);
  return text;
}

uint16_t SocketAddress::port() const { return ntohs(sin.sin_port); }

std::string SocketAddress::to_string() const { return ip() + ":" + std::to_string(port()); }

bool SocketAddress::operator==(const SocketAddress& other) const {
  // Only the address and port are compared; the family and the padding bytes are not.
  return sin.sin_addr.s_addr == other.sin.sin_addr.s_addr && sin.sin_port == other.sin.sin_port;
}

// The address must already be in network order; the port is given in host order and converted
// here.
SocketAddress SocketAddress::from_ipv4(uint32_t addr_network_order, uint16_t port) {
  SocketAddress address;
  address.sin.sin_family = AF_INET;
  address.sin.sin_addr.s_addr = addr_network_order;
  address.sin.sin_port = htons(port);
  return address;
}

bool parse_ipv4(const std::string& host, uint16_t port, SocketAddress* out) {
  in_addr numeric{};
  if (inet_pton(AF_INET, host.c_str(), &numeric) != 1) return false;
  *out = SocketAddress::from_ipv4(numeric.s_addr, port);
  return true;
}

status_t resolve(const std::string& host, uint16_t port, SocketAddress* out) {
  // A dotted address is taken as it is, with no lookup.
  if (parse_ipv4(host, port, out)) return base::kSuccess;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  // An empty name is refused before getaddrinfo is called.
  if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
    return base::kErrResolve;
  }
  // Only the first address found is used; hints limit the answers to IPv4, so the cast is to
  // sockaddr_in.
  const auto* sin = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  *out = SocketAddress::from_ipv4(sin->sin_addr.s_addr, port);
  freeaddrinfo(found);
  return base::kSuccess;
}

status_t local_ip_towards(const SocketAddress& dest, std::string* ip) {
  // Connecting a UDP socket sends nothing; it only makes the kernel choose the route and the local
  // address, which getsockname then reads back.
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return base::status_from_errno(errno);
  status_t status = base::kSuccess;
  sockaddr_in local{};
  socklen_t len = sizeof local;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&dest.sin), sizeof dest.sin) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) {
    status = base::status_from_errno(errno);
  } else {
    *ip = SocketAddress::from_ipv4(local.sin_addr.s_addr, 0).ip();
  }
  // The socket is closed on the success and the failure path alike.
  close(fd);
  return status;
}

}  // namespace tvx::sip
