// Calls of the user agent: placing, answering, hanging up and the information the
// application reads; incoming requests routed to their calls; SDP through the negotiator
// and streams through the media endpoint.
#include <chrono>
#include <random>

#include "stack/base/log.h"
#include "stack/sip/invite_session.h"
#include "stack/sip/sdp_negotiator.h"
#include "stack/ua/ua_state.h"

namespace tvx::ua {
namespace detail {

using Clock = std::chrono::steady_clock;

// Ties each slot of Core::calls to a sip::InviteSession and acts as that session's observer. The
// session asks the call for SDP offers and answers, and reports media readiness and state changes.
// The call turns these into media stream starts and stops and into application callbacks.
// on_request routes incoming requests to the matching call or starts a new one through
// incoming_invite, while call_make_call starts outgoing calls. A call's id is both its slot index
// and its media transport index. Ended calls move into Core::retired, so code still running on
// them keeps a live object. Public functions take api_mutex().
struct Call : sip::InviteSession::Observer {
  int id = kInvalidId;
  uint64_t serial = 0;
  int acc_id = kInvalidId;
  std::shared_ptr<sip::InviteSession> session;
  std::intptr_t user_data = 0;
  MediaStatus media_status = MediaStatus::None;
  // kInvalidId whenever no stream is running; otherwise the slot returned by stream_start.
  int conf_slot = kInvalidId;
  bool stream_running = false;
  sip::sdp::Session local_sdp;  // our last offer or answer
  media::StreamParams negotiated;
  // 0 means not chosen yet; new_sdp_session_id never returns 0.
  uint64_t sdp_session_id = 0;
  // Counts the local SDPs built; it is added to sdp_session_id to give each SDP its version.
  uint64_t sdp_version = 0;
  Clock::time_point created = Clock::now();
  // Meaningful only once was_connected is set.
  Clock::time_point connected{};
  bool was_connected = false;
  long final_connect_duration = -1;  // frozen when the call ends

  status_t local_session(sip::sdp::Session* out);
  status_t make_offer(std::string* sdp) override;
  status_t answer_offer(const std::string& offer, std::string* answer) override;
  status_t take_answer(const std::string& answer) override;
  void on_media_ready() override;
  void on_state_changed() override;
  void stop_media();
  long connect_duration() const;
};

namespace {

constexpr const char* kLogSender = "pjsua_call";

// nullptr for a missing core, for an id outside 0..kMaxCalls-1 or for an empty slot.
std::shared_ptr<Call> find_call(Core* c, int call_id) {
  if (c == nullptr || call_id < 0 || call_id >= kMaxCalls) return nullptr;
  return c->calls[static_cast<size_t>(call_id)];
}

// Lowest free slot below both config.max_calls and kMaxCalls. With max_calls 4 and slots 0-3
// taken, the result is kInvalidId even if kMaxCalls is larger.
int free_call_id(const Core& c) {
  for (unsigned i = 0; i < c.config.max_calls && i < kMaxCalls; ++i) {
    if (!c.calls[i]) return static_cast<int>(i);
  }
  return kInvalidId;
}

uint64_t new_sdp_session_id() {
  // One generator per thread, seeded once, so no lock is needed. The result lies in 1..1000000000
  // and is never 0, the value that means unset.
  static thread_local std::mt19937_64 random(std::random_device{}());
  return random() % 1000000000ULL + 1;
}

void remove_call(Core& c, const std::shared_ptr<Call>& call) {
  auto& slot = c.calls[static_cast<size_t>(call->id)];
  // Does nothing when the slot no longer holds this call, so a second removal leaves the slot
  // alone, as does a removal after the id went to a newer call.
  if (slot != call) return;
  // Its own session may still be running the code that reported the end.
  c.retired.push_back(call);
  slot.reset();
}

}  // namespace

status_t Call::local_session(sip::sdp::Session* out) {
  Core* c = core();
  if (c == nullptr || !c->media) return base::kSipErrNotInitialized;
  // The call id is the media transport index, so ids at or beyond transport_count() have no RTP
  // port.
  if (static_cast<unsigned>(id) >= c->media->transport_count()) return base::kSipErrTransportUnavailable;
  // The id is drawn once per call. The version is sdp_session_id plus the counter before its
  // increment: with id 500 the first SDP carries version 500 and the next one 501.
  if (sdp_session_id == 0) sdp_session_id = new_sdp_session_id();
  *out = sip::sdp::create_local(c->media->codecs(), session->local_ip(),
                                c->media->transport_rtp_port(static_cast<unsigned>(id)), sdp_session_id,
                                sdp_session_id + sdp_version++);
  return base::kSuccess;
}

// The offer is kept in local_sdp so that take_answer can process the remote answer against it.
status_t Call::make_offer(std::string* sdp) {
  const status_t status = local_session(&local_sdp);
  if (status != base::kSuccess) return status;
  *sdp = sip::sdp::print(local_sdp);
  return base::kSuccess;
}

// On success the answer becomes local_sdp and its stream parameters become negotiated, ready for
// on_media_ready. An offer that fails to parse returns before any version is used.
status_t Call::answer_offer(const std::string& offer_text, std::string* answer_text) {
  sip::sdp::Session offer;
  status_t status = sip::sdp::parse(offer_text, &offer);
  if (status != base::kSuccess) return status;
  sip::sdp::Session local;
  status = local_session(&local);
  if (status != base::kSuccess) return status;
  sip::sdp::Session answer;
  media::StreamParams stream;
  status = sip::sdp::create_answer(offer, local, &answer, &stream);
  if (status != base::kSuccess) {
    // Nothing goes out: the next SDP we send must still be one version above the last one.
    --sdp_version;
    base::log::perror(kLogSender, "Unable to answer the remote offer", status);
    return status;
  }
  local_sdp = answer;
  negotiated = stream;
  *answer_text = sip::sdp::print(answer);
  return base::kSuccess;
}

// Only negotiated changes here; local_sdp stays the offer made by make_offer.
status_t Call::take_answer(const std::string& answer_text) {
  sip::sdp::Session answer;
  status_t status = sip::sdp::parse(answer_text, &answer);
  if (status != base::kSuccess) return status;
  media::StreamParams stream;
  status = sip::sdp::process_answer(local_sdp, answer, &stream);
  if (status != base::kSuccess) {
    base::log::perror(kLogSender, "Unable to use the remote answer", status);
    return status;
  }
  negotiated = stream;
  return base::kSuccess;
}

// Starts the stream on this call's transport with the negotiated parameters and maps their
// direction: SendRecv to Active, SendOnly to LocalHold, and RecvOnly or Inactive to RemoteHold.
// on_call_media_state is called on failure too, with media_status set to Error.
void Call::on_media_ready() {
  Core* c = core();
  if (c == nullptr || !c->media) return;
  int slot = kInvalidId;
  const status_t status = c->media->stream_start(static_cast<unsigned>(id), negotiated, &slot);
  if (status != base::kSuccess) {
    base::log::perror(kLogSender, "Unable to start the media stream", status);
    media_status = MediaStatus::Error;
    conf_slot = kInvalidId;
  } else {
    stream_running = true;
    conf_slot = slot;
    switch (negotiated.direction) {
      case media::Direction::SendRecv: media_status = MediaStatus::Active; break;
      case media::Direction::SendOnly: media_status = MediaStatus::LocalHold; break;
      case media::Direction::RecvOnly:
      case media::Direction::Inactive: media_status = MediaStatus::RemoteHold; break;
    }
  }
  if (c->config.cb.on_call_media_state) c->config.cb.on_call_media_state(id);
}

// Stops the stream only if one was started, but always resets media_status and conf_slot, so
// repeated calls do no harm.
void Call::stop_media() {
  Core* c = core();
  if (stream_running && c != nullptr && c->media) c->media->stream_stop(static_cast<unsigned>(id));
  stream_running = false;
  media_status = MediaStatus::None;
  conf_slot = kInvalidId;
}

// A frozen value wins. Before the first confirmation the result is 0; after it, whole seconds
// since then, so 90.7 s gives 90.
long Call::connect_duration() const {
  if (final_connect_duration >= 0) return final_connect_duration;
  if (!was_connected) return 0;
  return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - connected).count());
}

void Call::on_state_changed() {
  Core* c = core();
  if (c == nullptr) return;
  const sip::InviteState state = session->state();
  // Only the first Confirmed sets connected; later Confirmed reports do not restart the count.
  if (state == sip::InviteState::Confirmed && !was_connected) {
    was_connected = true;
    connected = Clock::now();
  }
  if (state == sip::InviteState::Disconnected) {
    // Frozen before stop_media, so later reads through call_get_info stay fixed.
    final_connect_duration = connect_duration();
    stop_media();
  }
  // Keep this call alive through the report even if the application ends it there.
  auto self = c->calls[static_cast<size_t>(id)];
  if (c->config.cb.on_call_state) c->config.cb.on_call_state(id);
  // Removed only after on_call_state, so the application can still read the call inside the
  // callback. self is null if the slot was already empty.
  if (state == sip::InviteState::Disconnected && self) remove_call(*c, self);
}

namespace {

// Rejects with 486 while shutting down or when no call slot is free. The call enters the table
// before start_uas because state reports from inside it look the call up by id. If start_uas
// fails, the call is removed again.
void incoming_invite(Core& c, const sip::Message& request, const sip::SocketAddress& source,
                     std::shared_ptr<sip::ServerTransaction> tx) {
  const int id = c.shutting_down ? kInvalidId : free_call_id(c);
  if (id == kInvalidId) {
    tx->respond(486, "Busy Here");
    return;
  }
  auto call = std::make_shared<Call>();
  call->id = id;
  call->serial = ++c.last_call_serial;
  call->acc_id = account_for_incoming(request);
  call->session = std::make_shared<sip::InviteSession>(*c.sip, *call);
  AccountIdentity identity;
  // Without a matching account, the contact user comes from the Request-URI.
  if (!account_identity(call->acc_id, &identity)) {
    sip::split_sip_uri(request.request_uri(), &identity.contact_user, nullptr, nullptr);
  }
  c.calls[static_cast<size_t>(id)] = call;
  const status_t status = call->session->start_uas(request, source, tx, identity.contact_user);
  if (status != base::kSuccess) {
    remove_call(c, call);
    return;
  }
  // on_incoming_call runs only if the session is still in Incoming state after start_uas.
  if (c.config.cb.on_incoming_call && call->session->state() == sip::InviteState::Incoming) {
    c.config.cb.on_incoming_call(call->acc_id, id);
  }
}

// Routes by kind. A transactionless ACK goes to the matching call and is dropped otherwise. A
// request with a To tag goes to its dialog or gets 481. CANCEL is matched to a UAS call by the key
// of the INVITE transaction it cancels. INVITE starts a call. OPTIONS gets 200 with a fresh To
// tag. BYE outside a dialog gets 481, and anything else gets 501.
void on_request(const sip::Message& request, const sip::SocketAddress& source,
                std::shared_ptr<sip::ServerTransaction> tx) {
  Core* c = core();
  if (c == nullptr) return;
  const std::string method = request.method();
  if (!tx) {  // an ACK that belongs to no transaction: the ACK of a 2xx
    for (const auto& call : c->calls) {
      if (call && call->session->matches(request)) {
        // The local copy keeps the call alive while its session handles the request, even if that
        // handling removes the call from the table.
        auto keep = call;
        keep->session->on_ack(request);
        return;
      }
    }
    return;
  }
  if (!request.to_tag().empty()) {
    for (const auto& call : c->calls) {
      if (call && call->session->matches(request)) {
        auto keep = call;
        keep->session->on_request(request, tx);
        return;
      }
    }
    tx->respond(481, "Call/Transaction Does Not Exist");
    return;
  }
  if (method == "CANCEL") {
    const std::string key = sip::transaction_key(request, "INVITE");
    for (const auto& call : c->calls) {
      if (call && call->session->role() == sip::InviteRole::Uas && call->session->invite_tx_key() == key) {
        auto keep = call;
        keep->session->on_cancel(tx);
        return;
      }
    }
    tx->respond(481, "Call/Transaction Does Not Exist");
    return;
  }
  if (method == "INVITE") {
    incoming_invite(*c, request, source, tx);
    return;
  }
  if (method == "OPTIONS") {
    sip::Message response = sip::Message::make_response(request, 200);
    response.set_to_tag(c->sip->new_tag());
    response.add_header("Allow", "INVITE, ACK, BYE, CANCEL, OPTIONS, INFO");
    response.add_header("Accept", "application/sdp");
    tx->respond(response);
    return;
  }
  if (method == "BYE") {
    tx->respond(481, "Call/Transaction Does Not Exist");
    return;
  }
  tx->respond(501, "Not Implemented");
}

// Responses that no transaction claimed go to the first call whose session matches them; the rest
// are dropped.
void on_stray_response(const sip::Message& response) {
  Core* c = core();
  if (c == nullptr) return;
  for (const auto& call : c->calls) {
    if (call && call->session->matches(response)) {
      auto keep = call;
      keep->session->on_stray_response(response);
      return;
    }
  }
}

}  // namespace

void attach_call_handlers(Core& core) {
  core.sip->set_request_handler(on_request);
  core.sip->set_stray_response_handler(on_stray_response);
}

void hangup_all_calls(Core& core) {
  for (const auto& call : core.calls) {
    if (!call) continue;
    // Copied before hanging up, since a hang-up may empty the slot during the loop.
    auto keep = call;
    keep->session->hangup(0);
  }
}

size_t live_call_count(const Core& core) {
  size_t count = 0;
  for (const auto& call : core.calls) count += call ? 1 : 0;
  return count;
}

void terminate_all_calls(Core& core) {
  for (const auto& call : core.calls) {
    if (!call) continue;
    auto keep = call;
    // Reuses the last final error status, or else 408: a call last at 486 ends with 486, and one
    // last at 180 ends with 408.
    keep->session->terminate(keep->session->last_status() >= 300 ? keep->session->last_status() : 408);
  }
}

}  // namespace detail

using detail::api_mutex;
using detail::Call;
using detail::Core;

// The target is resolved before the lock is taken. A failed lookup is handed to start_uac as
// target_status rather than returned here. If start_uac fails, the call is removed and call_id is
// left untouched.
status_t call_make_call(int acc_id, const std::string& dst_uri, std::intptr_t user_data, int* call_id) {
  // The lookup may take as long as the system's resolver: other calls and the worker must
  // not wait for it.
  sip::SocketAddress target;
  const status_t target_status = sip::resolve_sip_uri(dst_uri, &target);
  std::lock_guard lock(api_mutex());
  Core* c = detail::core();
  if (c == nullptr || !c->initialized) return base::kSipErrNotInitialized;
  if (c->shutting_down) return base::kSipErrShutdown;
  detail::AccountIdentity identity;
  // The account must exist, because its URI, contact user and credentials fill the UAC parameters.
  if (!detail::account_identity(acc_id, &identity)) return base::kErrInvalidArg;
  const int id = detail::free_call_id(*c);
  if (id == kInvalidId) return base::kErrTooMany;
  auto call = std::make_shared<Call>();
  call->id = id;
  call->serial = ++c->last_call_serial;
  call->acc_id = acc_id;
  call->user_data = user_data;
  call->session = std::make_shared<sip::InviteSession>(*c->sip, *call);
  c->calls[static_cast<size_t>(id)] = call;
  sip::InviteSession::UacParams params;
  params.local_uri = identity.uri;
  params.remote_uri = dst_uri;
  params.contact_user = identity.contact_user;
  params.credentials = identity.credentials;
  params.user_agent = c->config.user_agent;
  params.target_status = target_status;
  params.target_address = target;
  // CALLING is reported from inside, before the caller learns the id.
  const status_t status = call->session->start_uac(params);
  if (status != base::kSuccess) {
    base::log::perror(detail::kLogSender, "Unable to make call", status);
    detail::remove_call(*c, call);
    return status;
  }
  if (call_id) *call_id = id;
  return base::kSuccess;
}

status_t call_answer(int call_id, unsigned code, const std::string& reason) {
  std::lock_guard lock(api_mutex());
  auto call = detail::find_call(detail::core(), call_id);
  if (!call) return base::kErrInvalidArg;
  // code is passed on after conversion to int.
  return call->session->answer(static_cast<int>(code), reason);
}

status_t call_hangup(int call_id, unsigned code, const std::string& reason) {
  std::lock_guard lock(api_mutex());
  auto call = detail::find_call(detail::core(), call_id);
  if (!call) return base::kErrInvalidArg;
  return call->session->hangup(static_cast<int>(code), reason);
}

void call_hangup_all() {
  std::lock_guard lock(api_mutex());
  if (Core* c = detail::core()) detail::hangup_all_calls(*c);
}

status_t call_get_info(int call_id, CallInfo* info) {
  std::lock_guard lock(api_mutex());
  auto call = detail::find_call(detail::core(), call_id);
  if (!call || info == nullptr) return base::kErrInvalidArg;
  const sip::InviteSession& session = *call->session;
  info->id = call->id;
  info->serial = call->serial;
  info->role = session.role() == sip::InviteRole::Uac ? Role::Caller : Role::Callee;
  info->acc_id = call->acc_id;
  info->local_info = session.local_party();
  info->remote_info = session.remote_party();
  info->remote_contact = session.remote_contact();
  info->call_id = session.call_id();
  // Converted by numeric value, so CallState must list its states in the order of
  // sip::InviteState.
  info->state = static_cast<CallState>(static_cast<int>(session.state()));
  info->state_text = sip::invite_state_name(session.state());
  info->last_status = session.last_status();
  info->last_status_text = session.last_reason();
  info->media_status = call->media_status;
  info->conf_slot = call->conf_slot;
  info->connect_duration_sec = call->connect_duration();
  // Counted from the creation of the Call object, in whole seconds.
  info->total_duration_sec =
      static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(detail::Clock::now() - call->created).count());
  return base::kSuccess;
}

bool call_is_active(int call_id) {
  std::lock_guard lock(api_mutex());
  return detail::find_call(detail::core(), call_id) != nullptr;
}

status_t call_set_user_data(int call_id, std::intptr_t user_data) {
  std::lock_guard lock(api_mutex());
  auto call = detail::find_call(detail::core(), call_id);
  if (!call) return base::kErrInvalidArg;
  call->user_data = user_data;
  return base::kSuccess;
}

// An unknown id returns 0, the same value as a call whose user data is 0.
std::intptr_t call_get_user_data(int call_id) {
  std::lock_guard lock(api_mutex());
  auto call = detail::find_call(detail::core(), call_id);
  return call ? call->user_data : 0;
}

status_t call_dial_dtmf(int call_id, std::string_view digits) {
  std::lock_guard lock(api_mutex());
  Core* c = detail::core();
  auto call = detail::find_call(c, call_id);
  if (!call) return base::kErrInvalidArg;
  // DTMF needs a running stream in Active state; any hold state gives kErrInvalidOp.
  if (!call->stream_running || call->media_status != MediaStatus::Active || !c->media) return base::kErrInvalidOp;
  return c->media->stream_dial_dtmf(static_cast<unsigned>(call_id), digits);
}

}  // namespace tvx::ua
