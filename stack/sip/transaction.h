#pragma once
// RFC 3261 transactions over UDP: the client side retransmits its request until a response
// comes and times out after 64*T1; the server side answers retransmitted requests with its
// last response and retransmits a final INVITE response until the ACK. Every retransmission
// resends the bytes of the first transmission.
#include <functional>
#include <memory>
#include <string>

#include "stack/base/status.h"
#include "stack/sip/address.h"
#include "stack/sip/message.h"
#include "stack/sip/timer_queue.h"
#include "stack/sip/wire_message.h"

namespace tvx::sip {

class Endpoint;

class ClientTransaction : public std::enable_shared_from_this<ClientTransaction> {
 public:
  // Called for each provisional response and the final one (response set), or once with
  // no response when the request timed out (kErrTimedOut) or could not be resent.
  using Handler = std::function<void(const Message* response, status_t error)>;

  ClientTransaction(Endpoint& endpoint, Message request, WireMessage wire, SocketAddress dest, Handler handler);
  ~ClientTransaction();

  const Message& request() const { return request_; }
  const SocketAddress& destination() const { return dest_; }
  const std::string& key() const { return key_; }
  bool is_invite() const { return is_invite_; }
  bool got_provisional() const { return state_ == State::Proceeding; }
  bool finished() const { return state_ == State::Completed || state_ == State::Terminated; }
  // Stops reporting to the handler (the owner went away); the exchange itself goes on.
  void detach() { handler_ = nullptr; }
  // Times the transaction out after delay unless a final response comes first (an INVITE
  // whose CANCEL has been answered, RFC 3261 9.1).
  void expire_after(std::chrono::milliseconds delay);

 private:
  friend class Endpoint;
  enum class State { Calling, Proceeding, Completed, Terminated };

  void start();
  void on_response(const Message& response);
  void on_retransmit_timer();
  void on_timeout();
  void send_ack_for(const Message& response);
  // A CANCEL's own transaction ended: the INVITE it cancels is told.
  void on_cancel_ended(bool answered);
  void terminate_later(std::chrono::milliseconds delay);
  void cancel_timers();

  Endpoint& endpoint_;
  Message request_;
  WireMessage wire_;
  WireMessage ack_wire_;
  SocketAddress dest_;
  Handler handler_;
  std::string key_;
  bool is_invite_;
  State state_ = State::Calling;
  std::chrono::milliseconds interval_{0};
  TimerQueue::Id retransmit_timer_ = 0;
  TimerQueue::Id timeout_timer_ = 0;
  TimerQueue::Id end_timer_ = 0;
};

class ServerTransaction : public std::enable_shared_from_this<ServerTransaction> {
 public:
  ServerTransaction(Endpoint& endpoint, Message request, SocketAddress source);
  ~ServerTransaction();

  // The request; a non-INVITE transaction lets go of it once the handler has answered it
  // finally (release_request_if_answered).
  const Message& request() const { return request_; }
  const SocketAddress& source() const { return source_; }
  const std::string& key() const { return key_; }
  bool is_invite() const { return is_invite_; }
  int last_status() const { return last_status_; }
  // No further response will be sent: a final one was, or a response could not be printed.
  bool has_final() const { return last_status_ >= 200 || unanswerable_; }
  bool unanswerable() const { return unanswerable_; }
  // The bytes of the last response and where they went (a 2xx is retransmitted by its
  // dialog, not by the transaction).
  const WireMessage& last_response() const { return last_response_; }
  const SocketAddress& reply_address() const { return reply_to_; }

  // Sends a response; a final one ends the transaction (after absorbing retransmissions).
  // A response that cannot be printed within the send buffer is logged and ends the
  // transaction as well: nothing more is sent in it.
  status_t respond(const Message& response);
  status_t respond(int code, const std::string& reason = {});

 private:
  friend class Endpoint;
  void on_retransmitted_request();
  // Once answered, a non-INVITE transaction only repeats its response bytes: the parsed
  // request need not stay in memory for the rest of its life.
  void release_request_if_answered();
  void on_ack();
  void on_retransmit_timer();
  void end_unanswered(const Message& response, status_t status);
  void terminate_later(std::chrono::milliseconds delay);
  void cancel_timers();

  Endpoint& endpoint_;
  Message request_;
  SocketAddress source_;
  SocketAddress reply_to_;
  std::string key_;
  bool is_invite_;
  int last_status_ = 0;
  bool unanswerable_ = false;
  WireMessage last_response_;
  bool confirmed_ = false;
  std::chrono::milliseconds interval_{0};
  TimerQueue::Id retransmit_timer_ = 0;
  TimerQueue::Id end_timer_ = 0;
};

// The key that pairs requests and responses with their transaction.
std::string transaction_key(const Message& msg, const std::string& method);

}  // namespace tvx::sip
