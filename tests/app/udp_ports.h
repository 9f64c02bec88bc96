#pragma once
// Real UDP sockets on local ports, for tests that need ports taken or known to be free.
// Ranges are picked at random, so that tests running in parallel rarely meet.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

namespace tvx::app::testing {

// A bound UDP socket (on every address, as the stack binds), closed with the object.
class UdpSocket {
 public:
  explicit UdpSocket(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);  // never handed to a peer we start
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~UdpSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  UdpSocket(UdpSocket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;
  UdpSocket& operator=(UdpSocket&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }

  bool bound() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// True when a UDP socket could bind the port now.
inline bool udp_port_free(uint16_t port) { return UdpSocket(port).bound(); }

// Binds `count` consecutive ports from an even base and keeps them.
class HeldPorts {
 public:
  // Finds a run of free ports; throws when none is found.
  explicit HeldPorts(int count) {
    static std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pick(5000, 9900);  // even ports 10000-19800, below the
    // ephemeral range and the range the peer tests use
    for (int attempt = 0; attempt < 200; ++attempt) {
      const auto base = static_cast<uint16_t>(pick(random) * 2);
      std::vector<UdpSocket> sockets;
      for (int i = 0; i < count; ++i) {
        UdpSocket socket(static_cast<uint16_t>(base + i));
        if (!socket.bound()) break;
        sockets.push_back(std::move(socket));
      }
      if (static_cast<int>(sockets.size()) == count) {
        base_ = base;
        sockets_ = std::move(sockets);
        return;
      }
    }
    throw std::runtime_error("no free run of UDP ports");
  }

  uint16_t base() const { return base_; }
  // Lets the ports go again (they stay free unless someone else takes them).
  void release() { sockets_.clear(); }
  // Keeps the first `count` ports and lets the others go.
  void release_all_but_first(int count) {
    while (static_cast<int>(sockets_.size()) > count) sockets_.pop_back();
  }

 private:
  uint16_t base_ = 0;
  std::vector<UdpSocket> sockets_;
};

}  // namespace tvx::app::testing
