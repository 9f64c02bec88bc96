#pragma once
// The SIP endpoint: the UDP transport, the print and parse steps with their hooks, the TX/RX
// log lines, the transaction tables and the timers. Not locked itself: every method except
// wait_for_events() runs under the stack's API lock.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "stack/base/status.h"
#include "stack/sip/address.h"
#include "stack/sip/async_resolver.h"
#include "stack/sip/message.h"
#include "stack/sip/timer_queue.h"
#include "stack/sip/transaction.h"
#include "stack/sip/udp_transport.h"
#include "stack/sip/wire_message.h"

namespace tvx::sip {

// RFC 3261 timer values.
struct TimerValues {
  std::chrono::milliseconds t1{500};
  std::chrono::milliseconds t2{4000};
  std::chrono::milliseconds t4{5000};
  std::chrono::milliseconds timeout() const { return 64 * t1; }
};

// Largest datagram the endpoint reads.
constexpr size_t kMaxPacket = 4000;
// Datagrams of this size or less are no SIP message and are dropped unread.
constexpr size_t kMinPacket = 32;

class Endpoint {
 public:
  using RequestHandler =
      std::function<void(const Message& request, const SocketAddress& source, std::shared_ptr<ServerTransaction> tx)>;
  using ResponseHandler = std::function<void(const Message& response)>;

  Endpoint();
  ~Endpoint();
  Endpoint(const Endpoint&) = delete;
  Endpoint& operator=(const Endpoint&) = delete;

  status_t open_transport(uint16_t port);
  bool has_transport() const { return transport_.is_open(); }
  uint16_t local_port() const { return transport_.local_port(); }
  std::string local_ip_for(const SocketAddress& dest) { return transport_.local_ip_for(dest); }

  TimerQueue& timers() { return timers_; }
  // Name lookups whose results come back through process_events().
  AsyncResolver& resolver() { return *resolver_; }
  TimerValues& timer_values() { return timer_values_; }

  // New requests (and ACKs that belong to no transaction, tx empty then).
  void set_request_handler(RequestHandler handler) { request_handler_ = std::move(handler); }
  // Responses that match no client transaction (retransmitted 2xx to an INVITE).
  void set_stray_response_handler(ResponseHandler handler) { stray_response_handler_ = std::move(handler); }

  // Fresh identifiers.
  std::string new_branch();
  std::string new_tag();
  std::string new_call_id();
  std::string via_for(const SocketAddress& dest, const std::string& branch);

  // Prints a message into its send buffer and runs the transmit hook. A printed text longer
  // than the buffer allows gives kSipErrMsgTooLong.
  status_t encode(const Message& msg, WireMessage* out);
  // Sends the bytes through the transport and writes the TX log line.
  status_t send_wire(const WireMessage& wire, const SocketAddress& dest);
  // Sends bytes as they are, past the print step and its hook (keep-alives).
  status_t send_raw(const char* data, size_t length, const SocketAddress& dest);

  // Starts a client transaction: encodes and sends the request. A failure to print or send
  // is returned at once and the handler is never called.
  status_t send_request(Message request, const SocketAddress& dest, ClientTransaction::Handler handler,
                        std::shared_ptr<ClientTransaction>* out = nullptr);
  // Encodes and sends a response outside any transaction.
  status_t send_response(const Message& response, const SocketAddress& dest, WireMessage* wire = nullptr);

  // Handles one received datagram: delimits it, runs the receive hook, parses and dispatches.
  // buffer must have room for length + 1 bytes.
  void on_datagram(char* buffer, size_t length, const SocketAddress& source);

  // The socket to wait on (-1 while there is no transport); read it under the API lock.
  int transport_fd() const { return transport_.fd(); }
  // Waits without touching shared state until transport_fd is readable, a wake-up came, or
  // timeout_ms passed. Safe to call without the API lock.
  void wait_for_events(int transport_fd, int timeout_ms);
  // Reads every waiting datagram, hands out finished name lookups and runs the due timers.
  void process_events();
  // Makes a waiting wait_for_events() return.
  void wake();

  size_t client_transaction_count() const { return client_txs_.size(); }
  // Client transactions still waiting for their final response.
  size_t active_client_transaction_count() const;
  size_t server_transaction_count() const { return server_txs_.size(); }
  std::shared_ptr<ClientTransaction> find_client_transaction(const std::string& key) const;
  std::shared_ptr<ServerTransaction> find_server_transaction(const std::string& key) const;

 private:
  friend class ClientTransaction;
  friend class ServerTransaction;

  void dispatch_request(Message msg, const SocketAddress& source);
  void remove_client(const std::string& key) { client_txs_.erase(key); }
  void remove_server(const std::string& key);

  UdpTransport transport_;
  int wakeup_fd_ = -1;
  TimerQueue timers_;
  TimerValues timer_values_;
  std::unique_ptr<AsyncResolver> resolver_;
  RequestHandler request_handler_;
  ResponseHandler stray_response_handler_;
  std::unordered_map<std::string, std::shared_ptr<ClientTransaction>> client_txs_;
  std::unordered_map<std::string, std::shared_ptr<ServerTransaction>> server_txs_;
  size_t server_peak_ = 0;  // most server transactions at once since memory was last handed back
};

}  // namespace tvx::sip
