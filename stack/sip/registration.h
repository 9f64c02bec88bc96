#pragma once
// Client registration of one address-of-record: REGISTER with digest authentication,
// refresh before expiry, a bare CRLF keep-alive to the registrar while registered, and a
// report for every result. A failed registration is not retried here: whoever owns it does.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "stack/base/status.h"
#include "stack/sip/address.h"
#include "stack/sip/digest.h"
#include "stack/sip/sip_endpoint.h"

namespace tvx::sip {

class Registration : public std::enable_shared_from_this<Registration> {
 public:
  struct Config {
    std::string registrar_uri;  // Request-URI of REGISTER
    std::string aor;            // From and To
    std::string contact_user;
    unsigned expires = 300;
    std::vector<DigestCredential> credentials;
    std::string user_agent;
    // The registrar's address, resolved by the caller away from the stack's lock.
    status_t registrar_status = base::kErrResolve;
    SocketAddress registrar_address;
  };
  // status: the final SIP code, 408 when the registrar never answered, or the stack's own
  // error number when the REGISTER could not be sent.
  using Report = std::function<void(int status, const std::string& reason)>;

  static constexpr std::chrono::seconds kKeepAliveInterval{15};
  static constexpr std::chrono::seconds kRefreshMargin{5};

  Registration(Endpoint& endpoint, Config config, Report report);
  ~Registration();
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

  // Sends the first REGISTER. When it cannot be sent the report runs before this returns.
  void start();
  // Ends the registration: no more reports; a registered contact is removed (Expires: 0).
  void stop_and_unregister();

  bool registered() const { return registered_; }
  // Seconds until the registration expires, -1 when not registered.
  int expires_left() const;

 private:
  void send_register(unsigned expires, const DigestChallenge* challenge);
  void on_response(const Message* response, status_t error, unsigned expires);
  void on_registered(const Message& response, unsigned requested);
  void fail(int status, const std::string& reason);
  void schedule_refresh(unsigned granted);
  void send_keep_alive();
  void cancel_timers();
  unsigned granted_expires(const Message& response, unsigned requested) const;

  Endpoint& endpoint_;
  Config config_;
  Report report_;
  SocketAddress registrar_;
  bool resolved_ = false;
  std::string call_id_;
  std::string from_tag_;
  uint32_t cseq_ = 0;
  int auth_attempts_ = 0;
  bool registered_ = false;
  std::chrono::steady_clock::time_point expires_at_{};
  std::shared_ptr<ClientTransaction> pending_;
  TimerQueue::Id refresh_timer_ = 0;
  TimerQueue::Id keep_alive_timer_ = 0;
};

}  // namespace tvx::sip
