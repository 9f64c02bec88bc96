/*
 * Runs one INVITE dialog in either role. As caller it sends the INVITE, follows provisional and
 * final responses, answers one digest challenge, ACKs the 2xx and cancels or hangs up; as callee
 * it answers the received INVITE, resends its 2xx until the ACK and handles CANCEL, BYE,
 * re-INVITE, OPTIONS and INFO. SDP offer and answer go through the Observer, and every state
 * change is reported through on_state_changed. In-dialog requests go to a next hop taken from the
 * route set or the remote target; a host name there is resolved asynchronously, and ACK or BYE
 * waits until set_next_hop runs. Transaction, timer and resolver callbacks hold weak pointers.
 */
#include "stack/sip/invite_session.h"

#include <algorithm>

#include "stack/base/log.h"

namespace tvx::sip {
namespace {

constexpr const char* kLogSender = "sip_inv";
constexpr const char* kAllow = "INVITE, ACK, BYE, CANCEL, OPTIONS, INFO";
constexpr const char* kSdpType = "application/sdp";

// A body without Content-Type counts as SDP; the type is compared case-insensitively.
bool has_sdp(const Message& msg) {
  if (msg.body().empty()) return false;
  const std::string type = msg.content_type();
  return type.empty() || osip_strcasecmp(type.c_str(), kSdpType) == 0;
}

std::vector<std::string> record_routes(const Message& msg) {
  std::vector<std::string> routes;
  osip_record_route_t* route = nullptr;
  // Collected in header order; the walk stops at the first missing index.
  for (int pos = 0; osip_message_get_record_route(msg.raw(), pos, &route) >= 0 && route; ++pos) {
    char* text = nullptr;
    osip_record_route_to_str(route, &text);
    routes.push_back(take_osip_string(text));
  }
  return routes;
}

// The URI inside a route value such as "<sip:10.0.0.1;lr>".
std::string route_uri(const std::string& route) {
  // A value without angle brackets is taken as the URI itself.
  const size_t open = route.find('<');
  const size_t close = route.find('>', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || close == std::string::npos) return route;
  return route.substr(open + 1, close - open - 1);
}

}  // namespace

const char* invite_state_name(InviteState state) {
  switch (state) {
    case InviteState::Null: return "NULL";
    case InviteState::Calling: return "CALLING";
    case InviteState::Incoming: return "INCOMING";
    case InviteState::Early: return "EARLY";
    case InviteState::Connecting: return "CONNECTING";
    case InviteState::Confirmed: return "CONFIRMED";
    case InviteState::Disconnected: return "DISCONNCTD";
  }
  return "?";
}

InviteSession::InviteSession(Endpoint& endpoint, Observer& observer) : endpoint_(endpoint), observer_(observer) {}

InviteSession::~InviteSession() {
  // Stops the work queued for this session: the 2xx resend timer, a next-hop lookup and the INVITE
  // transaction's link to it.
  endpoint_.timers().cancel(retransmit_timer_);
  if (next_hop_lookup_ != 0) endpoint_.resolver().cancel(next_hop_lookup_);
  if (invite_tx_) invite_tx_->detach();
}

// A code of 0 keeps the last status and reason, so reporting Calling logs whatever status was last
// stored. on_state_changed may call back into the session, which is why callers check state_ again
// afterwards.
void InviteSession::set_state(InviteState state, int code, const std::string& reason) {
  state_ = state;
  if (code != 0) {
    last_status_ = code;
    last_reason_ = reason;
  }
  base::log::write(4, kLogSender, "Call %s state changed to %s (%d)", call_id_.c_str(), invite_state_name(state),
                   last_status_);
  observer_.on_state_changed();
}

void InviteSession::disconnect(int code, const std::string& reason) {
  // Runs only once; later calls, such as a BYE's response after a timeout, change nothing.
  if (state_ == InviteState::Disconnected) return;
  stop_2xx_retransmission();
  if (invite_tx_) invite_tx_->detach();
  invite_tx_.reset();
  set_state(InviteState::Disconnected, code, reason);
}

void InviteSession::terminate(int code) { disconnect(code, "Terminated"); }

// ---- caller side ----

status_t InviteSession::start_uac(const UacParams& params) {
  role_ = InviteRole::Uac;
  uac_ = params;
  std::string host;
  uint16_t port = 0;
  if (!split_sip_uri(params.remote_uri, nullptr, &host, &port)) return base::kSipErrInvalidUri;
  if (!split_sip_uri(params.local_uri, nullptr, nullptr, nullptr)) return base::kSipErrInvalidUri;
  // The caller has already resolved the target and hands in the result, so an unresolved target
  // fails here before anything is sent.
  status_t status = params.target_status;
  if (status != base::kSuccess) return status;
  remote_address_ = params.target_address;
  if (!endpoint_.has_transport()) return base::kSipErrUnsupportedTransport;
  call_id_ = endpoint_.new_call_id();
  local_tag_ = endpoint_.new_tag();
  local_party_ = "<" + params.local_uri + ">;tag=" + local_tag_;
  remote_party_ = "<" + params.remote_uri + ">";
  remote_target_ = params.remote_uri;
  next_hop_host_ = host;
  // A URI without a port uses 5060, here and in update_next_hop.
  next_hop_port_ = port == 0 ? 5060 : port;
  next_hop_known_ = true;
  set_next_hop(remote_address_);
  user_agent_ = params.user_agent;
  contact_ = "<sip:" + params.contact_user + (params.contact_user.empty() ? "" : "@") + local_ip() + ":" +
             std::to_string(endpoint_.local_port()) + ">";
  // The offer is built before the INVITE, and Calling is reported only after the INVITE has gone
  // out.
  status = observer_.make_offer(&offer_);
  if (status != base::kSuccess) return status;
  status = send_invite(nullptr);
  if (status != base::kSuccess) return status;
  set_state(InviteState::Calling, 0, {});
  return base::kSuccess;
}

status_t InviteSession::send_invite(const DigestChallenge* challenge) {
  Message request;
  status_t status = Message::make_request("INVITE", uac_.remote_uri, &request);
  if (status != base::kSuccess) return status;
  // Each INVITE, the one resent with credentials included, gets a new branch and the next CSeq;
  // invite_cseq_ records the number.
  request.set_via(endpoint_.via_for(remote_address_, endpoint_.new_branch()));
  request.add_header("Max-Forwards", "70");
  request.set_from(local_party_);
  request.set_to(remote_party_);
  request.set_call_id(call_id_);
  request.set_cseq(++local_cseq_, "INVITE");
  request.set_contact(contact_);
  request.add_header("Allow", kAllow);
  if (!user_agent_.empty()) request.add_header("User-Agent", user_agent_);
  request.set_body(kSdpType, offer_);
  if (challenge != nullptr) {
    // A new tag serves as the cnonce.
    status = add_authorization(&request, *challenge, uac_.credentials, endpoint_.new_tag());
    if (status != base::kSuccess) return status;
  }
  invite_cseq_ = local_cseq_;
  // The handler holds a weak pointer, so a response that arrives after the session is gone is
  // dropped.
  std::weak_ptr<InviteSession> weak = weak_from_this();
  if (invite_tx_) invite_tx_->detach();
  invite_tx_.reset();
  return endpoint_.send_request(
      std::move(request), remote_address_,
      [weak](const Message* response, status_t error) {
        if (auto self = weak.lock()) self->on_invite_response(response, error);
      },
      &invite_tx_);
}

void InviteSession::learn_dialog(const Message& response) {
  const std::string tag = response.to_tag();
  const bool final_ok = response.status_code() >= 200 && response.status_code() < 300;
  // The first tagged response sets the remote tag, and a 2xx may replace it; a later provisional
  // with another tag does not.
  if (!tag.empty() && (remote_tag_.empty() || final_ok)) {
    remote_tag_ = tag;
    remote_party_ = response.to_text();
  }
  const std::string contact = response.contact_uri();
  if (!contact.empty()) {
    remote_target_ = contact;
    remote_contact_text_ = response.contact_text();
  }
  // The caller keeps the Record-Route headers in reverse order as its route set; a 2xx always sets
  // it again, while a provisional sets it only while it is empty.
  if (final_ok || route_set_.empty()) {
    route_set_ = record_routes(response);
    std::reverse(route_set_.begin(), route_set_.end());
  }
  update_next_hop();
}

void InviteSession::on_invite_response(const Message* response, status_t error) {
  // Keeps the session alive through observer calls that may drop the last outside reference.
  auto self = shared_from_this();
  if (state_ == InviteState::Disconnected) return;
  if (response == nullptr) {
    invite_tx_.reset();
    if (error == base::kErrTimedOut) {
      disconnect(408, "Request Timeout");
    } else {
      disconnect(503, base::status_text(error));
    }
    return;
  }
  const int code = response->status_code();
  // Only 101 to 199 shape the dialog: a 180 with SDP sets the remote tag, takes the early answer
  // and reports Early, while a 100 changes nothing.
  if (code < 200) {
    if (code > 100) {
      learn_dialog(*response);
      if (!media_done_ && has_sdp(*response) && observer_.take_answer(response->body()) == base::kSuccess) {
        media_done_ = true;
        observer_.on_media_ready();
      }
    }
    // A hangup that had been waiting for a provisional response sends its CANCEL now.
    if (cancel_pending_) send_cancel();
    if (code > 100 && state_ != InviteState::Disconnected) set_state(InviteState::Early, code, response->reason());
    return;
  }
  invite_tx_.reset();
  if (code < 300) {
    on_2xx(*response);
    return;
  }
  // Credentials are tried once, and never once a hangup is under way; a second challenge ends the
  // call with its own code.
  if ((code == 401 || code == 407) && auth_attempts_ == 0 && !cancelled_ && !cancel_pending_) {
    DigestChallenge challenge;
    if (parse_challenge(*response, &challenge)) {
      ++auth_attempts_;
      if (send_invite(&challenge) == base::kSuccess) return;
    }
  }
  disconnect(code, response->reason());
}

void InviteSession::on_2xx(const Message& response) {
  learn_dialog(response);
  bool media_failed = false;
  if (!media_done_) {
    if (has_sdp(response) && observer_.take_answer(response.body()) == base::kSuccess) {
      media_done_ = true;
      observer_.on_media_ready();
    } else {
      media_failed = true;
    }
  }
  // The ACK goes out even when the answer was refused or the call was hung up, so the far end
  // stops resending its 2xx before the BYE arrives.
  send_ack(response.cseq_number());
  if (state_ == InviteState::Disconnected) return;
  if (cancelled_ || cancel_pending_) {
    // Hung up while the answer was on its way: end the call that just came up.
    cancel_pending_ = false;
    send_bye();
    return;
  }
  // An unusable answer, or none at all, ends the call with 488 after the BYE.
  if (media_failed) {
    send_bye();
    disconnect(488, "Not Acceptable Here");
    return;
  }
  set_state(InviteState::Connecting, response.status_code(), response.reason());
  if (state_ != InviteState::Connecting || bye_sent_) return;  // hung up inside the report
  set_state(InviteState::Confirmed, response.status_code(), response.reason());
}

void InviteSession::send_ack(uint32_t cseq) {
  when_next_hop_known([this, cseq] {
    Message ack = make_in_dialog_request("ACK", cseq);
    if (!ack.valid()) return;
    // The printed ACK is kept so a retransmitted 2xx can be answered with the same bytes by
    // on_stray_response.
    if (endpoint_.encode(ack, &ack_wire_) != base::kSuccess) return;
    ack_cseq_ = cseq;
    endpoint_.send_wire(ack_wire_, in_dialog_destination());
  });
}

void InviteSession::on_stray_response(const Message& response) {
  // A retransmitted 2xx: our ACK was lost. (While the next hop is still being resolved,
  // the first ACK has not gone out yet and waits.)
  if (role_ == InviteRole::Uac && response.status_code() >= 200 && response.status_code() < 300 &&
      response.cseq_method() == "INVITE" && response.cseq_number() == ack_cseq_ && !ack_wire_.bytes.empty() &&
      next_hop_ready_) {
    endpoint_.send_wire(ack_wire_, in_dialog_destination());
  }
}

void InviteSession::send_cancel() {
  cancel_pending_ = false;
  // A CANCEL is sent at most once, and only while the INVITE transaction exists.
  if (!invite_tx_ || cancelled_) return;
  cancelled_ = true;
  const Message& invite = invite_tx_->request();
  Message cancel;
  if (Message::make_request("CANCEL", invite.request_uri(), &cancel) != base::kSuccess) return;
  // Via, From, To, Call-ID and the CSeq number are copied from the INVITE, so the CANCEL matches
  // the INVITE's transaction.
  cancel.set_via(invite.top_via_text());
  cancel.add_header("Max-Forwards", "70");
  cancel.set_from(invite.from_text());
  cancel.set_to(invite.to_text());
  cancel.set_call_id(call_id_);
  cancel.set_cseq(invite.cseq_number(), "CANCEL");
  if (!user_agent_.empty()) cancel.add_header("User-Agent", user_agent_);
  // Once the CANCEL has its answer, the INVITE's transaction gives the far end 64*T1 for
  // its final response and then times out, which ends the call (408).
  const status_t status = endpoint_.send_request(std::move(cancel), invite_tx_->destination(), nullptr);
  if (status != base::kSuccess) {
    base::log::perror(kLogSender, "Unable to send CANCEL", status);
    // If the CANCEL cannot be sent, the INVITE transaction is made to expire after the transaction
    // timeout instead.
    invite_tx_->expire_after(endpoint_.timer_values().timeout());
  }
}

// ---- callee side ----

status_t InviteSession::start_uas(const Message& invite, const SocketAddress& source,
                                  std::shared_ptr<ServerTransaction> tx, const std::string& contact_user) {
  role_ = InviteRole::Uas;
  uas_tx_ = std::move(tx);
  invite_tx_key_ = uas_tx_->key();
  remote_address_ = source;
  call_id_ = invite.call_id();
  remote_tag_ = invite.from_tag();
  // Sets the first remote CSeq, against which later in-dialog requests are checked.
  take_remote_cseq(invite.cseq_number());
  local_tag_ = endpoint_.new_tag();
  remote_party_ = invite.from_text();
  local_party_ = invite.to_text() + ";tag=" + local_tag_;
  remote_target_ = invite.contact_uri();
  remote_contact_text_ = invite.contact_text();
  // Without a Contact the From URI becomes the remote target; the callee keeps Record-Route in
  // header order as its route set.
  if (remote_target_.empty()) remote_target_ = invite.from_uri();
  route_set_ = record_routes(invite);
  update_next_hop();
  contact_ = "<sip:" + contact_user + (contact_user.empty() ? "" : "@") + local_ip() + ":" +
             std::to_string(endpoint_.local_port()) + ">";
  // An INVITE that cannot even be answered "100 Trying" can never be answered at all.
  const status_t trying = uas_tx_->respond(100);
  // Only a failure that makes the transaction unanswerable ends setup here; any other failure of
  // the 100 is passed over.
  if (trying != base::kSuccess && uas_tx_->unanswerable()) return trying;
  invite_had_offer_ = has_sdp(invite);
  // The answer is built now and kept in pending_answer_ until a 183 or the 2xx carries it; if it
  // cannot be built, the INVITE gets 488.
  if (invite_had_offer_) {
    const status_t status = observer_.answer_offer(invite.body(), &pending_answer_);
    if (status != base::kSuccess) {
      uas_tx_->respond(make_dialog_response(invite, 488, {}));
      return status;
    }
  }
  set_state(InviteState::Incoming, 0, {});
  return base::kSuccess;
}

Message InviteSession::make_dialog_response(const Message& request, int code, const std::string& reason) {
  Message response = Message::make_response(request, code, reason);
  // A 100 gets no To tag. A 180 gets the tag, the copied Record-Route headers and Contact; a 2xx
  // also gets Allow; a 486 gets only the tag.
  if (code > 100) response.set_to_tag(local_tag_);
  if (code > 100 && code < 300) {
    // The route set of the far end is built from these (RFC 3261 12.1.1).
    for (const std::string& route : record_routes(request)) {
      osip_message_set_record_route(response.raw(), route.c_str());
    }
    response.set_contact(contact_);
  }
  if (code >= 200 && code < 300) response.add_header("Allow", kAllow);
  return response;
}

status_t InviteSession::answer(int code, const std::string& reason) {
  if (code < 100 || code > 699) return base::kErrInvalidArg;
  if (role_ != InviteRole::Uas || (state_ != InviteState::Incoming && state_ != InviteState::Early) || !uas_tx_ ||
      uas_tx_->has_final()) {
    return base::kSipErrSessionState;
  }
  auto self = shared_from_this();
  const Message& invite = uas_tx_->request();
  // A 100 is sent with no dialog fields and changes no state.
  if (code == 100) return uas_tx_->respond(100);
  Message response = make_dialog_response(invite, code, reason);
  if (code < 200) {
    // Early media needs a 183 and an offer in the INVITE, and it is sent only once; a 180 never
    // carries SDP.
    const bool early_media = code == 183 && invite_had_offer_ && !media_done_;
    if (early_media) response.set_body(kSdpType, pending_answer_);
    const status_t status = uas_tx_->respond(response);
    if (status != base::kSuccess) return end_unanswerable(status);
    if (early_media) {
      media_done_ = true;
      observer_.on_media_ready();
    }
    if (state_ != InviteState::Disconnected) set_state(InviteState::Early, code, response.reason());
    return base::kSuccess;
  }
  if (code < 300) {
    std::string body = pending_answer_;
    // When the INVITE had no offer, the 2xx carries ours and the answer is expected in the ACK.
    if (!invite_had_offer_) {
      const status_t status = observer_.make_offer(&body);
      if (status != base::kSuccess) return status;
      awaiting_ack_answer_ = true;
    }
    response.set_body(kSdpType, body);
    const status_t status = send_2xx(uas_tx_, response);
    if (status != base::kSuccess) return end_unanswerable(status);
    if (invite_had_offer_ && !media_done_) {
      media_done_ = true;
      observer_.on_media_ready();
    }
    if (state_ != InviteState::Disconnected && !bye_sent_) {
      set_state(InviteState::Connecting, code, response.reason());
    }
    return base::kSuccess;
  }
  // A response of 300 or above always ends the call, whether or not it could be sent.
  const status_t status = uas_tx_->respond(response);
  disconnect(code, response.reason());
  return status;
}

status_t InviteSession::end_unanswerable(status_t status) {
  // Once the INVITE's transaction could not carry an answer, it carries nothing more: the
  // call cannot go on.
  if (uas_tx_ && uas_tx_->unanswerable()) disconnect(500, base::status_text(status));
  return status;
}

status_t InviteSession::send_2xx(std::shared_ptr<ServerTransaction> tx, const Message& response) {
  const status_t status = tx->respond(response);
  if (status != base::kSuccess) return status;
  // The 2xx is resent until its ACK arrives (RFC 3261 13.3.1.4).
  pending_2xx_ = tx->last_response();
  pending_2xx_dest_ = tx->reply_address();
  pending_2xx_cseq_ = response.cseq_number();
  retransmit_interval_ = endpoint_.timer_values().t1;
  // The deadline counts from the first send, not from the last resend.
  retransmit_deadline_ = std::chrono::steady_clock::now() + endpoint_.timer_values().timeout();
  endpoint_.timers().cancel(retransmit_timer_);
  std::weak_ptr<InviteSession> weak = weak_from_this();
  retransmit_timer_ = endpoint_.timers().schedule(retransmit_interval_, [weak] {
    if (auto self = weak.lock()) self->retransmit_2xx();
  });
  return base::kSuccess;
}

void InviteSession::retransmit_2xx() {
  if (pending_2xx_.bytes.empty()) return;
  if (std::chrono::steady_clock::now() >= retransmit_deadline_) {
    // No ACK ever came: the dialog is not usable.
    pending_2xx_ = {};
    send_bye();
    disconnect(408, "ACK Timeout");
    return;
  }
  endpoint_.send_wire(pending_2xx_, pending_2xx_dest_);
  // With a T1 of 500 ms and a T2 of 4 s the gaps run 0.5, 1, 2, 4, 4 s, and so on until the
  // deadline.
  retransmit_interval_ = std::min(retransmit_interval_ * 2, endpoint_.timer_values().t2);
  std::weak_ptr<InviteSession> weak = weak_from_this();
  retransmit_timer_ = endpoint_.timers().schedule(retransmit_interval_, [weak] {
    if (auto self = weak.lock()) self->retransmit_2xx();
  });
}

void InviteSession::stop_2xx_retransmission() {
  endpoint_.timers().cancel(retransmit_timer_);
  pending_2xx_ = {};
}

void InviteSession::on_ack(const Message& ack) {
  auto self = shared_from_this();
  // An ACK is matched only by its CSeq number against a 2xx still being resent; a repeated ACK
  // finds nothing pending and is ignored.
  if (pending_2xx_.bytes.empty() || ack.cseq_number() != pending_2xx_cseq_) return;
  stop_2xx_retransmission();
  // The ACK's SDP is taken only when our 2xx carried the offer.
  if (awaiting_ack_answer_) {
    awaiting_ack_answer_ = false;
    if (has_sdp(ack) && observer_.take_answer(ack.body()) == base::kSuccess) {
      media_done_ = true;
      observer_.on_media_ready();
    }
  }
  if (state_ == InviteState::Connecting && !bye_sent_) set_state(InviteState::Confirmed, last_status_, last_reason_);
}

void InviteSession::on_cancel(std::shared_ptr<ServerTransaction> cancel_tx) {
  auto self = shared_from_this();
  // The CANCEL itself always gets 200; the INVITE gets 487 only while it has no final response
  // yet.
  cancel_tx->respond(200);
  if (role_ != InviteRole::Uas || !uas_tx_ || uas_tx_->has_final()) return;
  uas_tx_->respond(make_dialog_response(uas_tx_->request(), 487, {}));
  disconnect(487, "Request Terminated");
}

// ---- both sides ----

bool InviteSession::matches(const Message& msg) const {
  if (msg.call_id() != call_id_) return false;
  // Requests must carry our tag in To and the peer's in From; responses are matched on Call-ID and
  // our From tag only.
  if (msg.is_request()) return msg.to_tag() == local_tag_ && msg.from_tag() == remote_tag_;
  return msg.from_tag() == local_tag_;
}

void InviteSession::update_next_hop() {
  // With a route set the first route is the next hop, so requests go through it; otherwise they go
  // straight to the remote target.
  const std::string next_hop = route_set_.empty() ? remote_target_ : route_uri(route_set_.front());
  std::string host;
  uint16_t port = 0;
  // A next hop that cannot be parsed falls back to the address the dialog came from; raising the
  // generation makes any result still in flight be ignored.
  if (!split_sip_uri(next_hop, nullptr, &host, &port)) {
    if (next_hop_lookup_ != 0) endpoint_.resolver().cancel(next_hop_lookup_);
    next_hop_lookup_ = 0;
    next_hop_known_ = false;
    ++next_hop_generation_;
    set_next_hop(remote_address_);
    return;
  }
  if (port == 0) port = 5060;
  // Unchanged: already resolved, or its lookup is on its way.
  if (next_hop_known_ && host == next_hop_host_ && port == next_hop_port_) return;
  next_hop_known_ = true;
  next_hop_host_ = host;
  next_hop_port_ = port;
  const uint64_t generation = ++next_hop_generation_;
  SocketAddress numeric;
  // A numeric host needs no lookup, and waiting sends go out at once.
  if (parse_ipv4(host, port, &numeric)) {
    if (next_hop_lookup_ != 0) endpoint_.resolver().cancel(next_hop_lookup_);
    next_hop_lookup_ = 0;
    set_next_hop(numeric);
    return;
  }
  // Until the lookup answers, ACK and BYE wait in waiting_for_next_hop_.
  next_hop_ready_ = false;
  // A lookup for an earlier target is of no use any more.
  if (next_hop_lookup_ != 0) endpoint_.resolver().cancel(next_hop_lookup_);
  std::weak_ptr<InviteSession> weak = weak_from_this();
  next_hop_lookup_ =
      endpoint_.resolver().lookup(host, port, [weak, generation](status_t status, const SocketAddress& address) {
        if (auto self = weak.lock()) self->on_next_hop_resolved(generation, status, address);
      });
}

void InviteSession::on_next_hop_resolved(uint64_t generation, status_t status, const SocketAddress& address) {
  // Each lookup carries the generation it was started for, so only the newest target's result is
  // used.
  if (generation != next_hop_generation_) return;  // the target changed meanwhile
  next_hop_lookup_ = 0;
  auto self = shared_from_this();
  if (status != base::kSuccess) {
    const std::string title = "Unable to resolve " + next_hop_host_;
    base::log::perror(kLogSender, title.c_str(), status);
    // As a last resort the signalling goes where the dialog's first message came from.
    set_next_hop(remote_address_);
    return;
  }
  set_next_hop(address);
}

void InviteSession::set_next_hop(const SocketAddress& address) {
  next_hop_ = address;
  next_hop_ready_ = true;
  // The queue is moved out before it runs, so a send may queue new work safely; if a send makes
  // the next hop unknown again, the sends still to run are queued again in order.
  std::vector<std::function<void()>> waiting = std::move(waiting_for_next_hop_);
  waiting_for_next_hop_.clear();
  for (const auto& send : waiting) {
    // A send may end the dialog, or move its target again.
    if (!next_hop_ready_) {
      waiting_for_next_hop_.push_back(send);
      continue;
    }
    send();
  }
}

void InviteSession::when_next_hop_known(std::function<void()> send) {
  // Runs at once when the address is known; otherwise it waits and runs in order from
  // set_next_hop.
  if (next_hop_ready_) {
    send();
  } else {
    waiting_for_next_hop_.push_back(std::move(send));
  }
}

Message InviteSession::make_in_dialog_request(const std::string& method, uint32_t cseq) {
  Message request;
  // Falls back to the request URI the caller dialled when the dialog has no remote target.
  const std::string target = remote_target_.empty() ? uac_.remote_uri : remote_target_;
  // On failure the request is returned invalid, and callers check valid().
  if (Message::make_request(method, target, &request) != base::kSuccess) return request;
  request.set_via(endpoint_.via_for(in_dialog_destination(), endpoint_.new_branch()));
  request.add_header("Max-Forwards", "70");
  request.set_from(local_party_);
  request.set_to(remote_party_);
  request.set_call_id(call_id_);
  request.set_cseq(cseq, method);
  // Route headers follow route_set_ order, which each side has already arranged.
  for (const std::string& route : route_set_) osip_message_set_route(request.raw(), route.c_str());
  if (!user_agent_.empty()) request.add_header("User-Agent", user_agent_);
  return request;
}

status_t InviteSession::send_in_dialog(const std::string& method, ClientTransaction::Handler handler) {
  // Every in-dialog request takes the next local CSeq.
  Message request = make_in_dialog_request(method, ++local_cseq_);
  if (!request.valid()) return base::kSipErrInvalidUri;
  return endpoint_.send_request(std::move(request), in_dialog_destination(), std::move(handler));
}

status_t InviteSession::send_bye() {
  if (bye_sent_) return base::kSuccess;
  // A BYE is sent at most once per session; bye_sent_ also keeps on_2xx and answer from reporting
  // the call as up.
  bye_sent_ = true;
  stop_2xx_retransmission();
  if (!next_hop_ready_) {
    // Goes out once the far end's address is known; a failure then ends the call.
    when_next_hop_known([this] { send_bye_now(); });
    return base::kSuccess;
  }
  return send_bye_now();
}

status_t InviteSession::send_bye_now() {
  std::weak_ptr<InviteSession> weak = weak_from_this();
  const status_t status = send_in_dialog("BYE", [weak](const Message* response, status_t error) {
    auto self = weak.lock();
    if (!self) return;
    // A final response ends the call with its own code, while provisional ones are ignored; no
    // response at all gives 408 on timeout and 503 otherwise.
    if (response == nullptr) {
      self->disconnect(error == base::kErrTimedOut ? 408 : 503, base::status_text(error));
    } else if (response->status_code() >= 200) {
      self->disconnect(response->status_code(), response->reason());
    }
  });
  if (status != base::kSuccess) {
    base::log::perror(kLogSender, "Unable to send BYE", status);
    disconnect(503, base::status_text(status));
  }
  return status;
}

status_t InviteSession::hangup(int code, const std::string& reason) {
  auto self = shared_from_this();
  switch (state_) {
    case InviteState::Null:
    case InviteState::Disconnected:
      return base::kSipErrSessionState;
    case InviteState::Calling:
    case InviteState::Incoming:
    case InviteState::Early:
      // A caller with no provisional response yet only marks the hangup: the first provisional
      // then sends the CANCEL, or a 2xx turns it into a BYE.
      if (role_ == InviteRole::Uac) {
        // A CANCEL may only follow a provisional response; until then it waits.
        if (invite_tx_ && invite_tx_->got_provisional()) {
          send_cancel();
        } else {
          cancel_pending_ = true;
        }
        return base::kSuccess;
      }
      // A callee refuses with the given code when it is 300 or above, and with 603 otherwise.
      return answer(code >= 300 ? code : 603, reason);
    case InviteState::Connecting:
    case InviteState::Confirmed:
      return send_bye();
  }
  return base::kSuccess;
}

bool InviteSession::take_remote_cseq(uint32_t cseq) {
  // RFC 3261 12.2.2: a request below the remote sequence number is out of order.
  if (has_remote_cseq_ && cseq < remote_cseq_) return false;
  has_remote_cseq_ = true;
  remote_cseq_ = cseq;
  return true;
}

void InviteSession::on_request(const Message& request, std::shared_ptr<ServerTransaction> tx) {
  auto self = shared_from_this();
  const std::string method = request.method();
  if (!take_remote_cseq(request.cseq_number())) {
    tx->respond(make_dialog_response(request, 500, {}));
    return;
  }
  if (method == "BYE") {
    tx->respond(make_dialog_response(request, 200, {}));
    // A BYE before the INVITE was answered also closes the INVITE with 487.
    if (role_ == InviteRole::Uas && uas_tx_ && !uas_tx_->has_final()) {
      uas_tx_->respond(make_dialog_response(uas_tx_->request(), 487, {}));
    }
    disconnect(200, "Normal call clearing");
    return;
  }
  if (method == "INVITE") {
    on_reinvite(request, tx);
    return;
  }
  // OPTIONS and INFO get 200 with no body; any other method gets 501.
  if (method == "OPTIONS" || method == "INFO") {
    tx->respond(make_dialog_response(request, 200, {}));
    return;
  }
  tx->respond(make_dialog_response(request, 501, {}));
}

void InviteSession::on_reinvite(const Message& request, std::shared_ptr<ServerTransaction> tx) {
  // A re-INVITE is refused with 500 and Retry-After while the call is not confirmed or our 2xx
  // still awaits its ACK.
  if (state_ != InviteState::Confirmed || !pending_2xx_.bytes.empty()) {
    // An exchange is still open.
    Message response = make_dialog_response(request, 500, {});
    response.add_header("Retry-After", "1");
    tx->respond(response);
    return;
  }
  std::string body;
  const bool offered = has_sdp(request);
  status_t status = offered ? observer_.answer_offer(request.body(), &body) : observer_.make_offer(&body);
  if (status != base::kSuccess) {
    tx->respond(make_dialog_response(request, 488, {}));
    return;
  }
  const std::string contact = request.contact_uri();
  // A new Contact moves the remote target and may start a new next-hop lookup.
  if (!contact.empty()) {
    remote_target_ = contact;
    remote_contact_text_ = request.contact_text();
    update_next_hop();
  }
  Message response = make_dialog_response(request, 200, {});
  response.set_body(kSdpType, body);
  status = send_2xx(tx, response);
  if (status != base::kSuccess) return;
  // When the re-INVITE carried an offer, media is ready at once; otherwise our 200 carries the
  // offer and the answer comes in the ACK.
  awaiting_ack_answer_ = !offered;
  if (offered) observer_.on_media_ready();
}

}  // namespace tvx::sip
