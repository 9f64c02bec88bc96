/*
 * Drives the REGISTER exchanges for one address-of-record. start sends the first request, and each
 * response reaches on_response, which does one of three things: resends with credentials when
 * challenged, starts refresh and keep-alive timers on success, or reports failure. Every request
 * reuses the Call-ID and From tag made at construction, and cseq_ rises by one per request. Timer
 * callbacks and the response callback reach this object through weak pointers. Only after
 * stop_and_unregister does the response callback also hold a strong reference, which keeps the
 * object alive through the unregister. Reports go through a copy of report_, because a report may
 * stop the registration.
 */
#include "stack/sip/registration.h"

#include "stack/base/log.h"

namespace tvx::sip {
namespace {

constexpr const char* kLogSender = "sip_reg";
constexpr int kMaxAuthAttempts = 3;  // a stale nonce may be answered again, within reason

}  // namespace

Registration::Registration(Endpoint& endpoint, Config config, Report report)
    : endpoint_(endpoint), config_(std::move(config)), report_(std::move(report)) {
  // These stay fixed for every REGISTER this object sends, refreshes and the unregister included,
  // so all of them update the same binding.
  call_id_ = endpoint_.new_call_id();
  from_tag_ = endpoint_.new_tag();
}

Registration::~Registration() {
  cancel_timers();
  if (pending_) pending_->detach();
}

void Registration::cancel_timers() {
  endpoint_.timers().cancel(refresh_timer_);
  endpoint_.timers().cancel(keep_alive_timer_);
}

int Registration::expires_left() const {
  if (!registered_) return -1;
  // The result is clamped at 0, because registered_ can remain true after expires_at_ has passed
  // without a successful refresh.
  const auto left = std::chrono::duration_cast<std::chrono::seconds>(expires_at_ - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

void Registration::start() {
  auth_attempts_ = 0;
  send_register(config_.expires, nullptr);
}

void Registration::fail(int status, const std::string& reason) {
  registered_ = false;
  cancel_timers();
  // The report may stop this registration, which clears report_: call a copy.
  if (Report report = report_) report(status, reason);
}

void Registration::send_register(unsigned expires, const DigestChallenge* challenge) {
  // The registrar address arrives already resolved in the config. It is checked and copied on the
  // first send only, and refreshes reuse it.
  if (!resolved_) {
    if (!split_sip_uri(config_.registrar_uri, nullptr, nullptr, nullptr)) {
      fail(base::kSipErrInvalidUri, base::status_text(base::kSipErrInvalidUri));
      return;
    }
    const status_t status = config_.registrar_status;
    registrar_ = config_.registrar_address;
    if (status != base::kSuccess) {
      base::log::perror(kLogSender, "Unable to resolve registrar", status);
      fail(status, base::status_text(status));
      return;
    }
    resolved_ = true;
  }
  if (!endpoint_.has_transport()) {
    fail(base::kSipErrUnsupportedTransport, base::status_text(base::kSipErrUnsupportedTransport));
    return;
  }
  Message request;
  status_t status = Message::make_request("REGISTER", config_.registrar_uri, &request);
  if (status != base::kSuccess) {
    fail(status, base::status_text(status));
    return;
  }
  const std::string local_ip = endpoint_.local_ip_for(registrar_);
  request.set_via(endpoint_.via_for(registrar_, endpoint_.new_branch()));
  request.add_header("Max-Forwards", "70");
  request.set_from("<" + config_.aor + ">;tag=" + from_tag_);
  request.set_to("<" + config_.aor + ">");
  request.set_call_id(call_id_);
  // CSeq grows by one for every REGISTER, including each resend that carries credentials.
  request.set_cseq(++cseq_, "REGISTER");
  request.set_contact("<sip:" + config_.contact_user + (config_.contact_user.empty() ? "" : "@") + local_ip + ":" +
                      std::to_string(endpoint_.local_port()) + ">");
  request.add_header("Expires", std::to_string(expires));
  if (!config_.user_agent.empty()) request.add_header("User-Agent", config_.user_agent);
  if (challenge != nullptr) {
    // A failure here ends the registration with 401 or 407, matching the challenge's kind, instead
    // of resending.
    status = add_authorization(&request, *challenge, config_.credentials, endpoint_.new_tag());
    if (status != base::kSuccess) {
      fail(challenge->proxy ? 407 : 401, "No suitable credential");
      return;
    }
  }
  std::weak_ptr<Registration> weak = weak_from_this();
  if (pending_) pending_->detach();
  pending_.reset();
  // Once stopped, nobody owns this object but its last exchange: the transaction keeps it
  // alive until the unregistration ends.
  std::shared_ptr<Registration> keep = report_ ? nullptr : shared_from_this();
  // expires is captured so the handler can tell an unregister (0) from a registration. pending_ is
  // not handed over once stopped, so nothing tracks or detaches that final exchange.
  status = endpoint_.send_request(
      std::move(request), registrar_,
      [weak, keep, expires](const Message* response, status_t error) {
        if (auto self = weak.lock()) self->on_response(response, error, expires);
      },
      keep ? nullptr : &pending_);
  if (status != base::kSuccess) {
    base::log::perror(kLogSender, "Unable to send REGISTER", status);
    fail(status, base::status_text(status));
  }
}

void Registration::on_response(const Message* response, status_t error, unsigned expires) {
  // This strong reference keeps the object alive for the rest of the call, even if a report stops
  // it or its owner drops it.
  auto self = shared_from_this();
  if (response == nullptr) {
    pending_.reset();
    // A timeout becomes 408; any other send error is reported with the stack's own error number.
    fail(error == base::kErrTimedOut ? 408 : error,
         error == base::kErrTimedOut ? "Request Timeout" : base::status_text(error));
    return;
  }
  const int code = response->status_code();
  // A provisional response leaves the transaction pending and changes nothing.
  if (code < 200) return;
  pending_.reset();
  // Example: a first 401 resends with attempts 1; a second 401 without stale fails with 401; stale
  // challenges keep retrying until three attempts are used.
  if ((code == 401 || code == 407) && auth_attempts_ < kMaxAuthAttempts) {
    DigestChallenge challenge;
    // A fresh challenge is answered once; another after our credentials means they were
    // refused, unless the registrar only found the nonce stale.
    if (parse_challenge(*response, &challenge) && (auth_attempts_ == 0 || challenge.stale)) {
      ++auth_attempts_;
      send_register(expires, &challenge);
      return;
    }
  }
  auth_attempts_ = 0;
  if (expires == 0) return;  // an unregistration: nothing to keep or report
  if (code >= 200 && code < 300) {
    on_registered(*response, expires);
    return;
  }
  fail(code, response->reason());
}

// A Contact counts as ours when its port text equals our local port; its host is not compared. Its
// expires parameter beats the Expires header, which beats the requested value. For example,
// ";expires=120" wins over "Expires: 3600".
unsigned Registration::granted_expires(const Message& response, unsigned requested) const {
  // The registrar may shorten the time in our Contact's expires parameter or in Expires.
  osip_contact_t* contact = nullptr;
  for (int pos = 0; osip_message_get_contact(response.raw(), pos, &contact) >= 0 && contact; ++pos) {
    osip_generic_param_t* param = nullptr;
    if (osip_contact_param_get_byname(contact, const_cast<char*>("expires"), &param) == 0 && param && param->gvalue) {
      const bool ours = contact->url && contact->url->port &&
                        std::to_string(endpoint_.local_port()) == contact->url->port;
      if (ours) return static_cast<unsigned>(std::strtoul(param->gvalue, nullptr, 10));
    }
  }
  const int header = response.expires_header();
  return header >= 0 ? static_cast<unsigned>(header) : requested;
}

void Registration::on_registered(const Message& response, unsigned requested) {
  const unsigned granted = granted_expires(response, requested);
  registered_ = true;
  expires_at_ = std::chrono::steady_clock::now() + std::chrono::seconds(granted);
  schedule_refresh(granted);
  // When a keep-alive is already scheduled, a refresh leaves that chain running instead of
  // starting a second one.
  if (!endpoint_.timers().pending(keep_alive_timer_)) {
    std::weak_ptr<Registration> weak = weak_from_this();
    keep_alive_timer_ = endpoint_.timers().schedule(kKeepAliveInterval, [weak] {
      if (auto self = weak.lock()) self->send_keep_alive();
    });
  }
  if (Report report = report_) report(response.status_code(), response.reason());
}

void Registration::schedule_refresh(unsigned granted) {
  endpoint_.timers().cancel(refresh_timer_);
  if (granted == 0) return;
  std::chrono::seconds delay(granted);
  // Example: a grant of 300 s refreshes after 295 s, while a grant of 5 s or less refreshes at the
  // full grant.
  if (delay > kRefreshMargin) delay -= kRefreshMargin;
  std::weak_ptr<Registration> weak = weak_from_this();
  refresh_timer_ = endpoint_.timers().schedule(delay, [weak] {
    if (auto self = weak.lock()) {
      // Each refresh starts a new challenge count and asks for the configured expiry rather than
      // the granted one.
      self->auth_attempts_ = 0;
      self->send_register(self->config_.expires, nullptr);
    }
  });
}

void Registration::send_keep_alive() {
  // This ends the chain: once not registered, no CRLF is sent and no further timer is scheduled.
  if (!registered_) return;
  static constexpr char kCrlf[] = "\r\n";
  endpoint_.send_raw(kCrlf, 2, registrar_);
  std::weak_ptr<Registration> weak = weak_from_this();
  keep_alive_timer_ = endpoint_.timers().schedule(kKeepAliveInterval, [weak] {
    if (auto self = weak.lock()) self->send_keep_alive();
  });
}

void Registration::stop_and_unregister() {
  // report_ is cleared first so the unregister never reports, even through fail, and so
  // send_register takes the path that keeps the object alive.
  report_ = nullptr;
  cancel_timers();
  if (pending_) pending_->detach();
  pending_.reset();
  // Nothing is bound, so no unregister is sent.
  if (!registered_) return;
  registered_ = false;
  // The exchange keeps this object alive until it ends; it reports to nobody.
  auth_attempts_ = 0;
  // With Expires 0, on_response returns after any challenge, without reporting or scheduling
  // anything.
  send_register(0, nullptr);
}

}  // namespace tvx::sip
