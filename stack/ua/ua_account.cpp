// Accounts of the user agent: add (which starts registering), delete (which unregisters),
// information with the last registration status.
#include "stack/base/log.h"
#include "stack/sip/registration.h"
#include "stack/ua/ua_state.h"

namespace tvx::ua {
namespace detail {

// Keeps the user agent's accounts in the fixed slots of Core::accounts, where the slot index is
// the account id. acc_add checks the URIs and takes the lowest free slot. It makes the account the
// default when asked to, or when there is no default yet. If a registrar URI is given, it starts a
// sip::Registration. Registration results reach report_registration, which stores status and
// status_text and then calls on_reg_state. acc_del and delete_all_accounts empty the slot,
// unregister and park the object in Core::retired until the worker or destroy() clears that list.
// The public functions take api_mutex(); the detail helpers take no lock themselves.
struct Account {
  int id = kInvalidId;
  uint64_t serial = 0;
  AccountConfig cfg;
  std::string user;  // user part of the id
  std::shared_ptr<sip::Registration> registration;
  int status = 0;
  std::string status_text;
};

namespace {

// Returns nullptr for a missing core, for an id outside 0..kMaxAccounts-1 and for an empty slot,
// so callers need only one null check.
std::shared_ptr<Account> find_account(Core* c, int acc_id) {
  if (c == nullptr || acc_id < 0 || acc_id >= kMaxAccounts) return nullptr;
  return c->accounts[static_cast<size_t>(acc_id)];
}

// Keeps the order of cfg.cred_info and turns an empty realm into "*": a credential with realm ""
// and username "bob" goes out as {"*", "bob", data}.
std::vector<sip::DigestCredential> credentials_of(const AccountConfig& cfg) {
  std::vector<sip::DigestCredential> creds;
  for (const Credential& cred : cfg.cred_info) {
    creds.push_back({cred.realm.empty() ? "*" : cred.realm, cred.username, cred.data});
  }
  return creds;
}

// Runs on the thread where the registration result appears; the account may be deleted
// (and re-added) from inside the callback.
void report_registration(const std::weak_ptr<Account>& weak, int status, const std::string& reason) {
  // The weak pointer turns a report for an account object that no longer exists into a no-op.
  // Status is stored before on_reg_state, so the callback can read it through acc_get_info.
  auto account = weak.lock();
  Core* c = core();
  if (!account || c == nullptr) return;
  account->status = status;
  account->status_text = reason;
  if (c->config.cb.on_reg_state) c->config.cb.on_reg_state(account->id);
}

}  // namespace

// Writes out only on success; the credentials are rebuilt from the config on every call.
bool account_identity(int acc_id, AccountIdentity* out) {
  auto account = find_account(core(), acc_id);
  if (!account) return false;
  out->uri = account->cfg.id;
  out->contact_user = account->user;
  out->credentials = credentials_of(account->cfg);
  return true;
}

// Picks the account by the user part of the Request-URI, then the default account, then the lowest
// occupied slot, and returns kInvalidId only when no account exists. For sip:alice@host with
// accounts[2].user == "alice" the result is 2 even if account 0 is the default. An empty user part
// never matches by user.
int account_for_incoming(const sip::Message& request) {
  Core* c = core();
  if (c == nullptr) return kInvalidId;
  std::string user;
  sip::split_sip_uri(request.request_uri(), &user, nullptr, nullptr);
  for (const auto& account : c->accounts) {
    if (account && !user.empty() && account->user == user) return account->id;
  }
  if (find_account(c, c->default_account)) return c->default_account;
  for (const auto& account : c->accounts) {
    if (account) return account->id;
  }
  return kInvalidId;
}

void delete_all_accounts(Core& core) {
  for (auto& account : core.accounts) {
    if (!account) continue;
    if (account->registration) account->registration->stop_and_unregister();
    // Retired, the account object stays alive after its slot is emptied, while its unregistration
    // may still report.
    core.retired.push_back(account);
    account.reset();
  }
  core.default_account = kInvalidId;
}

}  // namespace detail

using detail::Account;
using detail::api_mutex;
using detail::Core;

// The registrar is resolved before the lock is taken. A failed lookup is not returned here but is
// passed to the registration as registrar_status. The function fails with kSipErrInvalidUri when
// cfg.id or the registrar URI cannot be split, and with kErrTooMany when all kMaxAccounts slots
// are taken. acc_id is written only on success.
status_t acc_add(const AccountConfig& cfg, bool is_default, int* acc_id) {
  // An unresolvable registrar is still reported from inside this call, but the lookup
  // itself does not hold up the worker or other callers.
  sip::SocketAddress registrar;
  const status_t registrar_status = cfg.reg_uri.empty() ? base::kSuccess : sip::resolve_sip_uri(cfg.reg_uri, &registrar);
  std::lock_guard lock(api_mutex());
  Core* c = detail::core();
  if (c == nullptr || !c->initialized) return base::kSipErrNotInitialized;
  if (c->shutting_down) return base::kSipErrShutdown;
  std::string user;
  if (!sip::split_sip_uri(cfg.id, &user, nullptr, nullptr)) return base::kSipErrInvalidUri;
  if (!cfg.reg_uri.empty() && !sip::split_sip_uri(cfg.reg_uri, nullptr, nullptr, nullptr)) {
    return base::kSipErrInvalidUri;
  }
  int id = kInvalidId;
  // Lowest free slot: with slots 0 and 2 occupied, the new account gets id 1.
  for (int i = 0; i < kMaxAccounts; ++i) {
    if (!c->accounts[static_cast<size_t>(i)]) {
      id = i;
      break;
    }
  }
  if (id == kInvalidId) return base::kErrTooMany;

  auto account = std::make_shared<Account>();
  account->id = id;
  account->serial = ++c->last_account_serial;
  account->cfg = cfg;
  account->user = user;
  c->accounts[static_cast<size_t>(id)] = account;
  // The first account added becomes the default even when is_default is false.
  if (is_default || c->default_account == kInvalidId) c->default_account = id;

  if (!cfg.reg_uri.empty()) {
    sip::Registration::Config reg;
    reg.registrar_uri = cfg.reg_uri;
    reg.aor = cfg.id;
    reg.contact_user = user;
    reg.expires = cfg.reg_timeout;
    reg.credentials = detail::credentials_of(cfg);
    reg.user_agent = c->config.user_agent;
    reg.registrar_status = registrar_status;
    reg.registrar_address = registrar;
    // Only a weak pointer goes into the callback, so the registration's callback does not keep the
    // account alive.
    std::weak_ptr<Account> weak = account;
    account->registration = std::make_shared<sip::Registration>(
        *c->sip, std::move(reg),
        [weak](int status, const std::string& reason) { detail::report_registration(weak, status, reason); });
    // A REGISTER that cannot be sent is reported from inside this call.
    std::shared_ptr<sip::Registration> registration = account->registration;
    // Started through a local copy, so the registration stays alive for the whole of start() even
    // if a report from inside it deletes the account.
    registration->start();
  }
  if (acc_id) *acc_id = id;
  return base::kSuccess;
}

status_t acc_del(int acc_id) {
  std::lock_guard lock(api_mutex());
  Core* c = detail::core();
  auto account = detail::find_account(c, acc_id);
  if (!account) return base::kErrInvalidArg;
  // The slot is emptied before unregistering, so the id is already free and acc_is_valid is false
  // for any report the unregistration raises.
  c->accounts[static_cast<size_t>(acc_id)].reset();
  if (account->registration) account->registration->stop_and_unregister();
  // The deletion may come from inside this account's own report.
  c->retired.push_back(account);
  // A deleted default passes to the lowest occupied slot, or becomes kInvalidId when none is left.
  if (c->default_account == acc_id) {
    c->default_account = kInvalidId;
    for (const auto& other : c->accounts) {
      if (other) {
        c->default_account = other->id;
        break;
      }
    }
  }
  return base::kSuccess;
}

status_t acc_get_info(int acc_id, AccountInfo* info) {
  std::lock_guard lock(api_mutex());
  Core* c = detail::core();
  auto account = detail::find_account(c, acc_id);
  if (!account || info == nullptr) return base::kErrInvalidArg;
  info->id = account->id;
  info->serial = account->serial;
  info->is_default = c->default_account == acc_id;
  info->acc_uri = account->cfg.id;
  info->has_registration = !account->cfg.reg_uri.empty();
  info->status = account->status;
  info->status_text = account->status_text;
  // -1 marks an account without a registrar.
  info->expires = account->registration ? account->registration->expires_left() : -1;
  return base::kSuccess;
}

bool acc_is_valid(int acc_id) {
  std::lock_guard lock(api_mutex());
  return detail::find_account(detail::core(), acc_id) != nullptr;
}

}  // namespace tvx::ua
