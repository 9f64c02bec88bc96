#pragma once
// IPv4 socket addresses and host name resolution.
#include <netinet/in.h>

#include <cstdint>
#include <string>

#include "stack/base/status.h"

namespace tvx::sip {

using base::status_t;

struct SocketAddress {
  sockaddr_in sin{};

  std::string ip() const;
  uint16_t port() const;
  std::string to_string() const;  // "ip:port"
  bool operator==(const SocketAddress& other) const;

  static SocketAddress from_ipv4(uint32_t addr_network_order, uint16_t port);
};

// A dotted IPv4 address (no name lookup); false for anything else.
bool parse_ipv4(const std::string& host, uint16_t port, SocketAddress* out);

// Resolves a host name or dotted address; kErrResolve when the name does not resolve.
// May block for as long as the system's resolver takes.
status_t resolve(const std::string& host, uint16_t port, SocketAddress* out);

// The local address the system would use to reach dest (no packet is sent).
status_t local_ip_towards(const SocketAddress& dest, std::string* ip);

}  // namespace tvx::sip
