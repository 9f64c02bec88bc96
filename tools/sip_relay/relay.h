#pragma once
// A UDP relay that lets plain SIP peers talk to our enciphering stack.
//
// "Our side" is the stack; "the peer" is a plain SIP program (sipp, kamailio, baresip).
// Datagrams from the peer go to our side unchanged; every other datagram comes from our
// side (its source becomes the new "our side") and goes to the peer deciphered, or, in the
// re-enciphering mode, enciphered again with another security index.
//
// With address translation on, the relay also swaps addresses in the SIP headers (never in
// the body or in digest credentials) so that both ends see the relay in place of the other
// end: Via, Contact, Record-Route and request URIs then lead back through the relay, and
// in-dialog requests and their responses take the same road as the first request.
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

namespace tvx::tools {

struct RelayConfig {
  uint16_t listen_port = 0;             // 0: any free port on 127.0.0.1
  sockaddr_in peer{};                   // the plain SIP peer
  std::optional<sockaddr_in> our_side;  // known before our side sends anything (a peer calling us)
  int32_t reencipher_index = -1;        // -1: decipher; else encipher again with this index
  bool translate_addresses = false;
  bool trace = false;  // every relayed message on stderr, as the peer side sees it, with its time
};

struct RelayCounters {
  std::atomic<uint64_t> from_our_side{0};
  std::atomic<uint64_t> to_peer{0};
  std::atomic<uint64_t> from_peer{0};
  std::atomic<uint64_t> to_our_side{0};
  std::atomic<uint64_t> dropped{0};  // undecipherable, or from the peer before our side was known
};

// "host:port" to an IPv4 address; nullopt when it does not parse.
std::optional<sockaddr_in> parse_ipv4_endpoint(const std::string& text);
std::string endpoint_text(const sockaddr_in& address);

class Relay {
 public:
  // Binds the socket at once; throws std::system_error when it cannot.
  explicit Relay(RelayConfig config);
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  uint16_t port() const { return port_; }
  // For a peer that must be told the relay's port before its own is known: set before
  // run() or start_thread(); what arrives before then waits in the socket.
  void set_peer(const sockaddr_in& peer) { config_.peer = peer; }
  const RelayCounters& counters() const { return counters_; }

  // Relays on the calling thread until stop() is called (from another thread or a signal
  // handler: it only writes to a pipe).
  void run();
  void stop();

  // Runs run() on a thread of its own; the destructor stops and joins it.
  void start_thread();

 private:
  void handle_datagram(char* data, int32_t length, const sockaddr_in& source);
  void send_to(const char* data, size_t length, const sockaddr_in& destination);
  void trace(const char* direction, const char* data, size_t length) const;

  RelayConfig config_;
  int socket_ = -1;
  int wake_pipe_[2] = {-1, -1};
  uint16_t port_ = 0;
  RelayCounters counters_;
  std::thread thread_;
};

}  // namespace tvx::tools
