#pragma once
// One INVITE session with its dialog, as caller (UAC) or callee (UAS): the initial
// INVITE with digest authentication and CANCEL, provisional and final responses, the ACK
// and the retransmission of 2xx until it comes, re-INVITEs answered with the current
// media, and BYE in both directions. SDP bodies are made and read by the observer.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "stack/base/status.h"
#include "stack/sip/address.h"
#include "stack/sip/digest.h"
#include "stack/sip/message.h"
#include "stack/sip/sip_endpoint.h"

namespace tvx::sip {

enum class InviteState { Null = 0, Calling = 1, Incoming = 2, Early = 3, Connecting = 4, Confirmed = 5, Disconnected = 6 };
enum class InviteRole { Uac, Uas };

const char* invite_state_name(InviteState state);

class InviteSession : public std::enable_shared_from_this<InviteSession> {
 public:
  class Observer {
   public:
    virtual ~Observer() = default;
    // Our SDP offer (an INVITE we send, or a 2xx to an INVITE that came without one).
    virtual status_t make_offer(std::string* sdp) = 0;
    // Answers a remote offer; a failure refuses it (488).
    virtual status_t answer_offer(const std::string& offer, std::string* answer) = 0;
    // Completes our offer with the remote answer.
    virtual status_t take_answer(const std::string& answer) = 0;
    // An offer/answer exchange completed: the answer was sent or received.
    virtual void on_media_ready() = 0;
    // The state (or, within EARLY, the last status) changed.
    virtual void on_state_changed() = 0;
  };

  struct UacParams {
    std::string local_uri;   // our address-of-record, for From
    std::string remote_uri;  // the Request-URI and To
    std::string contact_user;
    std::vector<DigestCredential> credentials;
    std::string user_agent;
    // The Request-URI's host, resolved by the caller away from the stack's lock.
    status_t target_status = base::kErrResolve;
    SocketAddress target_address;
  };

  InviteSession(Endpoint& endpoint, Observer& observer);
  ~InviteSession();
  InviteSession(const InviteSession&) = delete;
  InviteSession& operator=(const InviteSession&) = delete;

  // UAC: sends the INVITE to the resolved target; a failure leaves the session unused
  // and nothing is reported. Reports CALLING when the INVITE has gone out.
  status_t start_uac(const UacParams& params);
  // UAS: takes a new INVITE; answers 100 at once. An offer the observer cannot answer is
  // refused with 488 and an error is returned (the session is then unused), as is an INVITE
  // whose "100 Trying" does not fit the send buffer.
  status_t start_uas(const Message& invite, const SocketAddress& source, std::shared_ptr<ServerTransaction> tx,
                     const std::string& contact_user);

  // UAS before the final response: sends a response with this code.
  status_t answer(int code, const std::string& reason = {});
  // Ends the session as its state requires: CANCEL, a final response (code, 603 by
  // default), or BYE.
  status_t hangup(int code = 0, const std::string& reason = {});
  // Drops the session at once without any signalling (stack shutdown).
  void terminate(int code);

  // Requests and responses of this dialog.
  bool matches(const Message& msg) const;
  void on_request(const Message& request, std::shared_ptr<ServerTransaction> tx);
  void on_ack(const Message& ack);
  void on_cancel(std::shared_ptr<ServerTransaction> cancel_tx);
  void on_stray_response(const Message& response);
  // The key of the initial INVITE's server transaction (UAS), to pair a CANCEL.
  const std::string& invite_tx_key() const { return invite_tx_key_; }

  InviteRole role() const { return role_; }
  InviteState state() const { return state_; }
  int last_status() const { return last_status_; }
  const std::string& last_reason() const { return last_reason_; }
  const std::string& call_id() const { return call_id_; }
  const std::string& local_party() const { return local_party_; }    // our From/To value
  const std::string& remote_party() const { return remote_party_; }  // theirs
  const std::string& remote_contact() const { return remote_contact_text_; }
  // The address the signalling goes to; the SDP's local address is chosen towards it.
  const SocketAddress& remote_address() const { return remote_address_; }
  std::string local_ip() { return endpoint_.local_ip_for(remote_address_); }

 private:
  void set_state(InviteState state, int code, const std::string& reason);
  void on_invite_response(const Message* response, status_t error);
  void on_2xx(const Message& response);
  void learn_dialog(const Message& response);
  status_t send_invite(const DigestChallenge* challenge);
  void send_cancel();
  void send_ack(uint32_t cseq);
  status_t send_bye();
  status_t send_bye_now();
  status_t send_in_dialog(const std::string& method, ClientTransaction::Handler handler);
  // The next hop of in-dialog requests (the first route, else the remote target) is
  // resolved when the target is set or refreshed, never per message and never under the
  // caller's feet: messages that need it wait for the lookup.
  void update_next_hop();
  void on_next_hop_resolved(uint64_t generation, status_t status, const SocketAddress& address);
  void set_next_hop(const SocketAddress& address);
  void when_next_hop_known(std::function<void()> send);
  const SocketAddress& in_dialog_destination() const { return next_hop_; }
  Message make_in_dialog_request(const std::string& method, uint32_t cseq);
  Message make_dialog_response(const Message& request, int code, const std::string& reason);
  // Ends the call when its INVITE can no longer be answered; returns status.
  status_t end_unanswerable(status_t status);
  status_t send_2xx(std::shared_ptr<ServerTransaction> tx, const Message& response);
  void retransmit_2xx();
  void stop_2xx_retransmission();
  // Records the CSeq of a request from the far end; false when it is out of order.
  bool take_remote_cseq(uint32_t cseq);
  void on_reinvite(const Message& request, std::shared_ptr<ServerTransaction> tx);
  void disconnect(int code, const std::string& reason);

  Endpoint& endpoint_;
  Observer& observer_;
  InviteRole role_ = InviteRole::Uac;
  InviteState state_ = InviteState::Null;
  int last_status_ = 0;
  std::string last_reason_;

  // Dialog.
  std::string call_id_;
  std::string local_tag_;
  std::string remote_tag_;
  std::string local_party_;
  std::string remote_party_;
  std::string remote_target_;        // the far end's Contact URI
  std::string remote_contact_text_;  // the far end's Contact as printed
  std::vector<std::string> route_set_;
  uint32_t local_cseq_ = 0;
  uint32_t remote_cseq_ = 0;
  bool has_remote_cseq_ = false;
  std::string contact_;
  std::string user_agent_;
  SocketAddress remote_address_;
  SocketAddress next_hop_;
  std::string next_hop_host_;
  uint16_t next_hop_port_ = 0;
  bool next_hop_known_ = false;  // next_hop_host_ names the current target
  bool next_hop_ready_ = false;  // next_hop_ holds its address
  uint64_t next_hop_generation_ = 0;
  AsyncResolver::Id next_hop_lookup_ = 0;  // the lookup on its way, 0 for none
  std::vector<std::function<void()>> waiting_for_next_hop_;

  // UAC.
  UacParams uac_;
  std::string offer_;
  std::shared_ptr<ClientTransaction> invite_tx_;
  int auth_attempts_ = 0;
  bool cancel_pending_ = false;
  bool cancelled_ = false;
  uint32_t invite_cseq_ = 0;
  WireMessage ack_wire_;
  uint32_t ack_cseq_ = 0;

  // UAS.
  std::shared_ptr<ServerTransaction> uas_tx_;
  std::string invite_tx_key_;
  std::string pending_answer_;   // our answer to the INVITE's offer
  bool invite_had_offer_ = false;
  bool awaiting_ack_answer_ = false;  // our 2xx carried the offer
  WireMessage pending_2xx_;
  SocketAddress pending_2xx_dest_;
  uint32_t pending_2xx_cseq_ = 0;
  std::chrono::milliseconds retransmit_interval_{0};
  std::chrono::steady_clock::time_point retransmit_deadline_{};
  TimerQueue::Id retransmit_timer_ = 0;

  bool media_done_ = false;
  bool bye_sent_ = false;
};

}  // namespace tvx::sip
