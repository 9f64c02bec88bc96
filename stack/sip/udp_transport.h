#pragma once
// The SIP UDP socket: bound on all interfaces, non-blocking.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "stack/base/status.h"
#include "stack/sip/address.h"

namespace tvx::sip {

class UdpTransport {
 public:
  UdpTransport() = default;
  ~UdpTransport();
  UdpTransport(const UdpTransport&) = delete;
  UdpTransport& operator=(const UdpTransport&) = delete;

  // Binds 0.0.0.0:port (0 picks a free port). A port in use gives 120000 + EADDRINUSE.
  status_t open(uint16_t port);
  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  uint16_t local_port() const { return port_; }

  status_t send_to(const char* data, size_t length, const SocketAddress& dest);
  // One datagram into buffer; returns its size, 0 when none is waiting, or -1 on error.
  long receive(char* buffer, size_t capacity, SocketAddress* source);

  // The local IP address used for Via, Contact and SDP towards dest (cached).
  std::string local_ip_for(const SocketAddress& dest);

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
  std::unordered_map<uint32_t, std::string> local_ip_cache_;
};

}  // namespace tvx::sip
