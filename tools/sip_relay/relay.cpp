#include "tools/sip_relay/relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include "sipcrypto/sip_crypto.h"
#include "tools/sip_relay/address_swap.h"

namespace tvx::tools {
namespace {

// A UDP datagram can be 65507 bytes; re-enciphering adds a header and a NUL.
constexpr size_t kBufferSize = 65536 + sipcrypto::kHeaderLength + 1;

[[noreturn]] void throw_errno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// Compares only address and port; sin_family and the zero padding play no part.
bool same_endpoint(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

}  // namespace

std::optional<sockaddr_in> parse_ipv4_endpoint(const std::string& text) {
  size_t colon = text.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  if (inet_pton(AF_INET, text.substr(0, colon).c_str(), &address.sin_addr) != 1) return std::nullopt;
  std::string port_text = text.substr(colon + 1);
  if (port_text.empty() || port_text.size() > 5 || port_text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  unsigned long port = std::stoul(port_text);
  if (port == 0 || port > 65535) return std::nullopt;
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

// Produces the same "host:port" form that the relay looks for and writes in headers.
std::string endpoint_text(const sockaddr_in& address) {
  std::array<char, INET_ADDRSTRLEN> host{};
  inet_ntop(AF_INET, &address.sin_addr, host.data(), host.size());
  return std::string(host.data()) + ":" + std::to_string(ntohs(address.sin_port));
}

// With listen_port 0 the kernel picks a free port; getsockname then reads the chosen one back into
// port_.
Relay::Relay(RelayConfig config) : config_(std::move(config)) {
  socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0) throw_errno("socket");
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  local.sin_port = htons(config_.listen_port);
  if (::bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    int err = errno;
    ::close(socket_);
    throw std::system_error(err, std::generic_category(), "bind");
  }
  socklen_t length = sizeof local;
  ::getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &length);
  port_ = ntohs(local.sin_port);
  // A large receive buffer keeps bursts of a benchmark from being dropped here.
  int size = 4 << 20;
  ::setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  // The pipe is non-blocking so that stop() never blocks, even when earlier wake-ups have filled
  // it.
  if (::pipe2(wake_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    int err = errno;
    ::close(socket_);
    throw std::system_error(err, std::generic_category(), "pipe2");
  }
}

// A join is needed only after start_thread; when run() ran on the caller's thread it has already
// returned.
Relay::~Relay() {
  stop();
  if (thread_.joinable()) thread_.join();
  ::close(socket_);
  ::close(wake_pipe_[0]);
  ::close(wake_pipe_[1]);
}

void Relay::stop() {
  char byte = 1;
  // Async-signal-safe; a full pipe already holds a wake-up.
  [[maybe_unused]] ssize_t ignored = ::write(wake_pipe_[1], &byte, 1);
}

void Relay::start_thread() {
  thread_ = std::thread([this] { run(); });
}

// The wake byte is left in the pipe, so once stop() has been called a later run() on this object
// also returns at once.
void Relay::run() {
  std::array<pollfd, 2> fds{pollfd{socket_, POLLIN, 0}, pollfd{wake_pipe_[0], POLLIN, 0}};
  std::vector<char> buffer(kBufferSize);
  for (;;) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The pipe is checked before the socket, so stop() wins over datagrams still queued.
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    // Drain what is queued before polling again.
    for (;;) {
      sockaddr_in source{};
      socklen_t source_length = sizeof source;
      // At most 65536 bytes are read into a buffer of 65536 + kHeaderLength + 1. The NUL written
      // after the data therefore always fits.
      ssize_t received = ::recvfrom(socket_, buffer.data(), buffer.size() - sipcrypto::kHeaderLength - 1,
                                    MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&source), &source_length);
      // MSG_DONTWAIT makes an empty queue fail with EAGAIN, which ends the drain; any other error
      // ends it too.
      if (received < 0) break;
      buffer[static_cast<size_t>(received)] = '\0';
      handle_datagram(buffer.data(), static_cast<int32_t>(received), source);
    }
  }
}

void Relay::handle_datagram(char* data, int32_t length, const sockaddr_in& source) {
  if (same_endpoint(source, config_.peer)) {
    ++counters_.from_peer;
    // A peer datagram that arrives before our side is known, either from --our or from an earlier
    // datagram, is counted as dropped.
    if (!config_.our_side) {
      ++counters_.dropped;
      return;
    }
    if (config_.translate_addresses && length > 0) {
      std::string relay = "127.0.0.1:" + std::to_string(port_);
      std::string swapped = swap_header_endpoints(
          std::string_view(data, static_cast<size_t>(length)),
          {{endpoint_text(config_.peer), relay}, {relay, endpoint_text(*config_.our_side)}});
      trace("peer -> our side", swapped.data(), swapped.size());
      send_to(swapped.data(), swapped.size(), *config_.our_side);
    } else {
      trace("peer -> our side", data, static_cast<size_t>(length));
      send_to(data, static_cast<size_t>(length), *config_.our_side);
    }
    ++counters_.to_our_side;
    return;
  }

  ++counters_.from_our_side;
  // Each datagram not from the peer updates our_side, so replies from the peer go to whichever
  // endpoint sent last.
  config_.our_side = source;
  if (sipcrypto::sip_crypto_has_marker(data) == 1) {
    if (sipcrypto::sip_crypto_decrypt(nullptr, nullptr, data, length) != 0) {
      ++counters_.dropped;  // an index this relay does not know
      return;
    }
  }
  std::string swapped;
  // This is the reverse mapping. The relay's text becomes the peer's endpoint, and our side's
  // source becomes the relay, so the peer sees the relay as its counterpart.
  if (config_.translate_addresses && length > 0) {
    std::string relay = "127.0.0.1:" + std::to_string(port_);
    swapped = swap_header_endpoints(std::string_view(data, static_cast<size_t>(length)),
                                    {{relay, endpoint_text(config_.peer)}, {endpoint_text(source), relay}});
    data = swapped.data();
    length = static_cast<int32_t>(swapped.size());
  }
  trace("our side -> peer", data, static_cast<size_t>(length));
  // Re-enciphering runs only with an index of 0 or more and more than 2 bytes. The output buffer
  // has room for the data, the header and one more byte.
  if (config_.reencipher_index >= 0 && length > 2) {
    std::vector<char> wire(static_cast<size_t>(length) + sipcrypto::kHeaderLength + 1);
    int32_t wire_length = 0;
    if (sipcrypto::sip_crypto_encrypt(wire.data(), &wire_length, data, length, config_.reencipher_index) != 0) {
      ++counters_.dropped;
      return;
    }
    send_to(wire.data(), static_cast<size_t>(wire_length), config_.peer);
  } else {
    send_to(data, static_cast<size_t>(length), config_.peer);
  }
  ++counters_.to_peer;
}

// The result of sendto is not checked, so to_peer and to_our_side count attempted sends.
void Relay::send_to(const char* data, size_t length, const sockaddr_in& destination) {
  ::sendto(socket_, data, length, 0, reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
}

void Relay::trace(const char* direction, const char* data, size_t length) const {
  if (!config_.trace) return;
  // The steady clock's time, so that a benchmark can time a message and its answer.
  const double at = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  std::fprintf(stderr, "relay %u %s at %.6f, %zu bytes:\n%.*s\n--\n", port_, direction, at, length,
               static_cast<int>(length), data);
}

}  // namespace tvx::tools
