/*
 * Implements both UDP transaction machines on the endpoint's timer queue and transaction tables.
 * start() arms a client transaction's retransmit and timeout timers, its responses arrive through
 * on_response, and it removes itself from the endpoint's table when it ends. A server transaction
 * resends its last response bytes for each retransmitted request, retransmits a non-2xx final
 * INVITE response until on_ack, and removes itself a while after its final response. Timer
 * callbacks hold only weak pointers, so a transaction the endpoint has dropped is never touched
 * again.
 */
#include "stack/sip/transaction.h"

#include "stack/base/log.h"
#include "stack/sip/sip_endpoint.h"

namespace tvx::sip {
namespace {

constexpr const char* kLogSender = "sip_tsx";

}  // namespace

// The method is part of the key because a CANCEL reuses its INVITE's branch, so "b|INVITE" and
// "b|CANCEL" are separate entries.
std::string transaction_key(const Message& msg, const std::string& method) {
  const std::string branch = msg.top_via_branch();
  if (branch.rfind("z9hG4bK", 0) == 0) return branch + "|" + method;
  // A peer without RFC 3261 branches: fall back to the request's identity.
  return msg.call_id() + "|" + std::to_string(msg.cseq_number()) + "|" + msg.from_tag() + "|" + method;
}

// ---- client side ----

ClientTransaction::ClientTransaction(Endpoint& endpoint, Message request, WireMessage wire, SocketAddress dest,
                                     Handler handler)
    : endpoint_(endpoint),
      request_(std::move(request)),
      wire_(std::move(wire)),
      dest_(dest),
      handler_(std::move(handler)),
      key_(transaction_key(request_, request_.method())),
      is_invite_(request_.method() == "INVITE") {}

ClientTransaction::~ClientTransaction() { cancel_timers(); }

void ClientTransaction::cancel_timers() {
  TimerQueue& timers = endpoint_.timers();
  timers.cancel(retransmit_timer_);
  timers.cancel(timeout_timer_);
  timers.cancel(end_timer_);
}

void ClientTransaction::start() {
  const TimerValues& values = endpoint_.timer_values();
  interval_ = values.t1;
  // A weak capture never keeps the transaction alive; the timer fires as a no-op once the endpoint
  // has dropped it.
  std::weak_ptr<ClientTransaction> weak = weak_from_this();
  retransmit_timer_ = endpoint_.timers().schedule(interval_, [weak] {
    if (auto self = weak.lock()) self->on_retransmit_timer();
  });
  timeout_timer_ = endpoint_.timers().schedule(values.timeout(), [weak] {
    if (auto self = weak.lock()) self->on_timeout();
  });
}

void ClientTransaction::on_retransmit_timer() {
  if (state_ != State::Calling && !(state_ == State::Proceeding && !is_invite_)) return;
  endpoint_.send_wire(wire_, dest_);
  const TimerValues& values = endpoint_.timer_values();
  // With T1 500 ms and T2 4 s, INVITE gaps run 500, 1000, 2000, 4000, 8000 and keep doubling; a
  // non-INVITE in Calling runs 500, 1000, 2000, 4000, 4000, and after a provisional it resends
  // every T2.
  if (is_invite_) {
    interval_ *= 2;
  } else if (state_ == State::Proceeding) {
    interval_ = values.t2;
  } else {
    interval_ = std::min(interval_ * 2, values.t2);
  }
  std::weak_ptr<ClientTransaction> weak = weak_from_this();
  retransmit_timer_ = endpoint_.timers().schedule(interval_, [weak] {
    if (auto self = weak.lock()) self->on_retransmit_timer();
  });
}

void ClientTransaction::on_timeout() {
  if (finished()) return;
  // The local shared pointer keeps this alive through remove_client, which may drop the table's
  // last reference, and through the handler.
  auto self = shared_from_this();
  state_ = State::Terminated;
  cancel_timers();
  endpoint_.remove_client(key_);
  if (handler_) handler_(nullptr, base::kErrTimedOut);
  on_cancel_ended(false);
}

void ClientTransaction::expire_after(std::chrono::milliseconds delay) {
  if (finished()) return;
  // Replaces the running timeout; an INVITE that got a provisional has none left, so this is what
  // bounds its wait.
  endpoint_.timers().cancel(timeout_timer_);
  std::weak_ptr<ClientTransaction> weak = weak_from_this();
  timeout_timer_ = endpoint_.timers().schedule(delay, [weak] {
    if (auto self = weak.lock()) self->on_timeout();
  });
}

void ClientTransaction::on_cancel_ended(bool answered) {
  // Only a CANCEL reports, finding its INVITE by the shared branch; nothing happens if that INVITE
  // has already left the table.
  if (request_.method() != "CANCEL") return;
  auto invite = endpoint_.find_client_transaction(transaction_key(request_, "INVITE"));
  if (!invite) return;
  // Answered: the far end has 64*T1 more for the INVITE's final response. Unanswered: it
  // has been silent for 64*T1 already.
  invite->expire_after(answered ? endpoint_.timer_values().timeout() : std::chrono::milliseconds(0));
}

void ClientTransaction::terminate_later(std::chrono::milliseconds delay) {
  std::weak_ptr<ClientTransaction> weak = weak_from_this();
  Endpoint* endpoint = &endpoint_;
  const std::string key = key_;
  end_timer_ = endpoint_.timers().schedule(delay, [weak, endpoint, key] {
    if (auto self = weak.lock()) {
      self->state_ = State::Terminated;
      endpoint->remove_client(key);
    }
  });
}

void ClientTransaction::send_ack_for(const Message& response) {
  Message ack;
  // If the ACK cannot be built or printed, ack_wire_ stays empty and retransmitted final responses
  // get no ACK either.
  if (Message::make_request("ACK", request_.request_uri(), &ack) != base::kSuccess) return;
  // The ACK reuses the INVITE's Via, From, Call-ID and CSeq number but takes To from the response,
  // which carries the far end's tag.
  ack.set_via(request_.top_via_text());
  ack.set_from(request_.from_text());
  ack.set_to(response.to_text());
  ack.set_call_id(request_.call_id());
  ack.set_cseq(request_.cseq_number(), "ACK");
  ack.add_header("Max-Forwards", "70");
  if (endpoint_.encode(ack, &ack_wire_) == base::kSuccess) endpoint_.send_wire(ack_wire_, dest_);
}

void ClientTransaction::on_response(const Message& response) {
  auto self = shared_from_this();
  const int code = response.status_code();
  if (finished()) {
    // A retransmitted final response: the ACK was lost.
    if (is_invite_ && code >= 300 && !ack_wire_.bytes.empty()) endpoint_.send_wire(ack_wire_, dest_);
    return;
  }
  const TimerValues& values = endpoint_.timer_values();
  if (code < 200) {
    // A provisional to an INVITE stops both retransmission and the 64*T1 timeout; after that only
    // expire_after ends the wait.
    if (state_ == State::Calling && is_invite_) {
      endpoint_.timers().cancel(retransmit_timer_);
      endpoint_.timers().cancel(timeout_timer_);
    }
    state_ = State::Proceeding;
  } else if (is_invite_ && code < 300) {
    state_ = State::Terminated;
    cancel_timers();
    endpoint_.remove_client(key_);
  } else {
    state_ = State::Completed;
    cancel_timers();
    if (is_invite_) send_ack_for(response);
    // Completed lingers to absorb retransmitted finals: 64*T1 for an INVITE, re-ACKing each one,
    // and T4 for a non-INVITE.
    terminate_later(is_invite_ ? values.timeout() : values.t4);
  }
  if (handler_) handler_(&response, base::kSuccess);
  // After the handler has seen it, a final CANCEL response moves the INVITE's deadline to 64*T1
  // from now.
  if (code >= 200) on_cancel_ended(true);
}

// ---- server side ----

ServerTransaction::ServerTransaction(Endpoint& endpoint, Message request, SocketAddress source)
    : endpoint_(endpoint),
      request_(std::move(request)),
      source_(source),
      reply_to_(source),
      key_(transaction_key(request_, request_.method())),
      is_invite_(request_.method() == "INVITE") {
  std::string host;
  uint16_t port = 0;
  // With rport the source address is the answer; without it the Via's sent-by port on the
  // address the request came from (received).
  if (request_.response_destination(&host, &port)) {
    SocketAddress resolved;
    if (resolve(host, port, &resolved) == base::kSuccess) reply_to_ = resolved;
  }
}

ServerTransaction::~ServerTransaction() { cancel_timers(); }

void ServerTransaction::cancel_timers() {
  endpoint_.timers().cancel(retransmit_timer_);
  endpoint_.timers().cancel(end_timer_);
}

status_t ServerTransaction::respond(int code, const std::string& reason) {
  Message response = Message::make_response(request_, code, reason);
  if (code > 100 && response.to_tag().empty()) response.set_to_tag(endpoint_.new_tag());
  return respond(response);
}

status_t ServerTransaction::respond(const Message& response) {
  // A second final, or any response after one could not be printed, is refused.
  if (has_final()) return base::kSipErrSessionState;
  WireMessage wire;
  status_t status = endpoint_.encode(response, &wire);
  if (status != base::kSuccess) {
    end_unanswered(response, status);
    return status;
  }
  status = endpoint_.send_wire(wire, reply_to_);
  // The bytes are kept even if the send failed, so a retransmitted request resends them.
  last_response_ = std::move(wire);
  last_status_ = response.status_code();
  if (last_status_ < 200) return status;

  const TimerValues& values = endpoint_.timer_values();
  std::weak_ptr<ServerTransaction> weak = weak_from_this();
  // Only a 3xx-6xx to an INVITE is retransmitted here, with gaps of 500, 1000, 2000, 4000, 4000 ms
  // until the ACK or the end timer.
  if (is_invite_ && last_status_ >= 300) {
    interval_ = values.t1;
    retransmit_timer_ = endpoint_.timers().schedule(interval_, [weak] {
      if (auto self = weak.lock()) self->on_retransmit_timer();
    });
  }
  // Stays a while to absorb retransmitted requests (and, for INVITE, to catch the ACK).
  terminate_later(values.timeout());
  return status;
}

void ServerTransaction::end_unanswered(const Message& response, status_t status) {
  const std::string title = "Unable to send " + std::to_string(response.status_code()) + " response to " +
                            response.cseq_method();
  base::log::perror(kLogSender, title.c_str(), status);
  // The request itself is what does not fit (its Via, Record-Route or From come back in
  // every response): no other response would go out either. The transaction stays only
  // to absorb retransmissions of the request, then it is freed.
  unanswerable_ = true;
  endpoint_.timers().cancel(retransmit_timer_);
  terminate_later(endpoint_.timer_values().timeout());
}

void ServerTransaction::terminate_later(std::chrono::milliseconds delay) {
  // Cancelling first makes a later call, such as on_ack's T4, replace the 64*T1 end instead of
  // adding a second one.
  endpoint_.timers().cancel(end_timer_);
  std::weak_ptr<ServerTransaction> weak = weak_from_this();
  Endpoint* endpoint = &endpoint_;
  const std::string key = key_;
  end_timer_ = endpoint_.timers().schedule(delay, [weak, endpoint, key] {
    if (auto self = weak.lock()) {
      // Timers are cancelled before removal so a retransmit timer cannot fire again while
      // something else still holds the transaction.
      self->cancel_timers();
      endpoint->remove_server(key);
    }
  });
}

void ServerTransaction::on_retransmit_timer() {
  if (confirmed_) return;
  endpoint_.send_wire(last_response_, reply_to_);
  interval_ = std::min(interval_ * 2, endpoint_.timer_values().t2);
  std::weak_ptr<ServerTransaction> weak = weak_from_this();
  retransmit_timer_ = endpoint_.timers().schedule(interval_, [weak] {
    if (auto self = weak.lock()) self->on_retransmit_timer();
  });
}

void ServerTransaction::release_request_if_answered() {
  if (!is_invite_ && has_final()) request_ = Message();
}

void ServerTransaction::on_retransmitted_request() {
  // Before any response there is nothing to repeat, and the retransmitted request is absorbed
  // silently.
  if (!last_response_.bytes.empty()) endpoint_.send_wire(last_response_, reply_to_);
}

void ServerTransaction::on_ack() {
  // A repeated ACK does nothing; the first stops retransmission and shortens the end to T4.
  if (confirmed_) return;
  confirmed_ = true;
  endpoint_.timers().cancel(retransmit_timer_);
  terminate_later(endpoint_.timer_values().t4);
}

}  // namespace tvx::sip
