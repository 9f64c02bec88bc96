#pragma once
// Real UDP sockets on local ports, for tests that need ports taken or known to be free.
// Runs of ports are reserved across test processes with lock files, so that tests running
// in parallel never pick the same ports.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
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

// A run of up to 20 consecutive UDP ports from an even base, reserved for this test
// process: the ports stay bound until released, and a lock file keeps every test process
// that uses this class away from the run until the object goes, also after the ports are
// let go for the stack to take.
class HeldPorts {
 public:
  static constexpr int kRunLength = 20;
  static constexpr int kFirstPort = 10000;  // below the ephemeral range and the peer tests' ports
  static constexpr int kRuns = 500;

  // Finds a free run; throws when none is found.
  explicit HeldPorts(int count) {
    static std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pick(0, kRuns - 1);
    for (int attempt = 0; attempt < 400; ++attempt) {
      const int run = pick(random);
      const std::string lock_path = "/tmp/tvx-app-test-ports-" + std::to_string(run) + ".lock";
      const int lock = ::open(lock_path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
      if (lock < 0) continue;
      if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        ::close(lock);
        continue;
      }
      const auto base = static_cast<uint16_t>(kFirstPort + run * kRunLength);
      std::vector<UdpSocket> sockets;
      for (int i = 0; i < count; ++i) {
        UdpSocket socket(static_cast<uint16_t>(base + i));
        if (!socket.bound()) break;
        sockets.push_back(std::move(socket));
      }
      if (static_cast<int>(sockets.size()) == count) {
        base_ = base;
        sockets_ = std::move(sockets);
        lock_ = lock;
        return;
      }
      ::close(lock);
    }
    throw std::runtime_error("no free run of UDP ports");
  }
  ~HeldPorts() {
    sockets_.clear();
    if (lock_ >= 0) ::close(lock_);
  }
  HeldPorts(const HeldPorts&) = delete;
  HeldPorts& operator=(const HeldPorts&) = delete;

  uint16_t base() const { return base_; }
  // Lets the ports go (the lock stays: no other test process picks them).
  void release() { sockets_.clear(); }
  // Keeps the first `count` ports and lets the others go.
  void release_all_but_first(int count) {
    while (static_cast<int>(sockets_.size()) > count) sockets_.pop_back();
  }

 private:
  uint16_t base_ = 0;
  std::vector<UdpSocket> sockets_;
  int lock_ = -1;
};

}  // namespace tvx::app::testing
