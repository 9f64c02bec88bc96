#pragma once
// The user agent's state, shared by ua_core, ua_account and ua_call. Everything here is
// read and written only while detail::api_mutex() is held.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "stack/base/pool.h"
#include "stack/base/worker_thread.h"
#include "stack/media/endpoint.h"
#include "stack/sip/digest.h"
#include "stack/sip/message.h"
#include "stack/sip/sip_endpoint.h"
#include "stack/ua/ua.h"
#include "stack/ua/ua_internal.h"

namespace tvx::ua::detail {

struct Account;
struct Call;

struct Core {
  std::unique_ptr<base::Pool> pool;
  std::unique_ptr<sip::Endpoint> sip;
  std::unique_ptr<media::Endpoint> media;
  Config config;
  bool initialized = false;
  bool started = false;
  bool shutting_down = false;
  std::array<std::shared_ptr<Account>, kMaxAccounts> accounts;
  int default_account = kInvalidId;
  std::array<std::shared_ptr<Call>, kMaxCalls> calls;
  uint64_t last_call_serial = 0;
  uint64_t last_account_serial = 0;
  // Objects taken out of the tables while one of their own methods may still be running;
  // released when no report is in progress.
  std::vector<std::shared_ptr<void>> retired;
  base::WorkerThread worker;
};

// The created user agent, nullptr when there is none.
Core* core();

// What a call needs of its account.
struct AccountIdentity {
  std::string uri;           // the account's id, for From
  std::string contact_user;  // user part of the id
  std::vector<sip::DigestCredential> credentials;
};
bool account_identity(int acc_id, AccountIdentity* out);
// The account an incoming request is meant for: its user, else the default, else any.
int account_for_incoming(const sip::Message& request);

// Installed by init: routes the SIP endpoint's requests to the calls.
void attach_call_handlers(Core& core);
// Shutdown steps: every call is hung up, every account deleted (unregistering).
void hangup_all_calls(Core& core);
void delete_all_accounts(Core& core);
size_t live_call_count(const Core& core);
// Ends every call still alive without signalling, reporting its end.
void terminate_all_calls(Core& core);

}  // namespace tvx::ua::detail
