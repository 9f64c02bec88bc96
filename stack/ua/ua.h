#pragma once
// The facade the application calls: one process-wide user agent with integer handles
// (-1 = none), status codes (0 = success) and four callbacks.
//
// Callbacks run on the thread where the stack makes the report: the SIP worker thread, or
// the caller's own thread when the change happens inside an API call that thread made
// (placing, answering, hanging up a call; adding an account whose REGISTER cannot be sent).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "stack/base/pool.h"
#include "stack/base/status.h"

namespace tvx::media {
class Port;
}

namespace tvx::ua {

using base::status_t;

constexpr int kInvalidId = -1;
constexpr int kMaxCalls = 4;
constexpr int kMaxAccounts = 8;

enum class CallState { Null = 0, Calling = 1, Incoming = 2, Early = 3, Connecting = 4, Confirmed = 5, Disconnected = 6 };
enum class MediaStatus { None = 0, Active = 1, LocalHold = 2, RemoteHold = 3, Error = 4 };
enum class Role { Caller = 0, Callee = 1 };

struct Callbacks {
  std::function<void(int acc_id, int call_id)> on_incoming_call;
  std::function<void(int call_id)> on_call_state;
  std::function<void(int call_id)> on_call_media_state;
  std::function<void(int acc_id)> on_reg_state;
};

struct Config {
  Callbacks cb;
  unsigned max_calls = kMaxCalls;
  std::string user_agent = "Tarnvox";
};

struct LoggingConfig {
  int level = 5;
  std::string log_filename;  // empty: no log file
  int console_level = 4;
};

struct MediaConfig {
  unsigned clock_rate = 8000;
  unsigned channel_count = 1;
  unsigned quality = 3;
  bool no_vad = false;
  bool ec_enabled = true;
  unsigned ptime_ms = 20;
};

struct TransportConfig {
  uint16_t port = 5060;
  std::string bound_addr;   // empty: all interfaces
  std::string public_addr;  // empty: the address that reaches the peer
};

struct Credential {
  std::string realm = "*";
  std::string scheme = "digest";
  std::string username;
  std::string data;  // the password in the clear
};

struct AccountConfig {
  std::string id;       // "sip:user@host:port"
  std::string reg_uri;  // "sip:host:port"
  unsigned reg_timeout = 300;
  std::vector<Credential> cred_info;
};

struct AccountInfo {
  int id = kInvalidId;
  // Numbers the accounts of this user agent's life: ids are reused, serials never are.
  uint64_t serial = 0;
  bool is_default = false;
  std::string acc_uri;
  bool has_registration = false;
  int status = 0;  // last registration status: a SIP code, or the stack's own error number
  std::string status_text;
  int expires = -1;  // seconds until the registration expires, -1 when not registered
};

struct CallInfo {
  int id = kInvalidId;
  // Numbers the calls of this user agent's life: ids are reused, serials never are.
  uint64_t serial = 0;
  Role role = Role::Caller;
  int acc_id = kInvalidId;
  std::string local_info;
  std::string remote_info;     // the far end's To/From header value
  std::string remote_contact;  // the far end's Contact, as printed text
  std::string call_id;         // the SIP Call-ID
  CallState state = CallState::Null;
  std::string state_text;
  int last_status = 0;  // the last SIP status code of the call
  std::string last_status_text;
  MediaStatus media_status = MediaStatus::None;
  int conf_slot = kInvalidId;
  long connect_duration_sec = 0;
  long total_duration_sec = 0;
};

struct SoundDeviceInfo {
  std::string name;  // at most 63 characters
  unsigned input_count = 0;
  unsigned output_count = 0;
  unsigned default_samples_per_sec = 0;
};

// Holds the API lock on this thread while it lives (the lock is recursive, and every
// facade function takes it). While it is held no other thread can start, end or report a
// call, so a call id checked under it names the same call until the lock is let go.
class ApiLock {
 public:
  ApiLock();
  ~ApiLock();
  ApiLock(const ApiLock&) = delete;
  ApiLock& operator=(const ApiLock&) = delete;
};

// Life cycle.
status_t create();
status_t init(const Config& cfg, const LoggingConfig& log_cfg, const MediaConfig& media_cfg);
status_t transport_create_udp(const TransportConfig& cfg, int* transport_id);
status_t media_transports_create(const TransportConfig& cfg);
status_t start();
status_t destroy();
bool is_created();

// Error logging: "title: status text [status=code]".
void perror(const char* sender, const char* title, status_t status);

// Memory pools owned by the caller, released whole when the pool is destroyed.
std::unique_ptr<base::Pool> pool_create(const char* name, size_t initial_size, size_t increment);

// Accounts.
status_t acc_add(const AccountConfig& cfg, bool is_default, int* acc_id);
status_t acc_del(int acc_id);
status_t acc_get_info(int acc_id, AccountInfo* info);
bool acc_is_valid(int acc_id);

// Calls.
status_t call_make_call(int acc_id, const std::string& dst_uri, std::intptr_t user_data, int* call_id);
status_t call_answer(int call_id, unsigned code, const std::string& reason = {});
status_t call_hangup(int call_id, unsigned code = 0, const std::string& reason = {});
void call_hangup_all();
status_t call_get_info(int call_id, CallInfo* info);
bool call_is_active(int call_id);
status_t call_set_user_data(int call_id, std::intptr_t user_data);
std::intptr_t call_get_user_data(int call_id);
status_t call_dial_dtmf(int call_id, std::string_view digits);

// Conference bridge; slot 0 is the sound device.
inline constexpr int kSoundDeviceSlot = 0;
status_t conf_add_port(std::shared_ptr<media::Port> port, int* slot);
status_t conf_remove_port(int slot);
status_t conf_connect(int source, int sink);
status_t conf_disconnect(int source, int sink);
status_t conf_adjust_tx_level(int slot, float level);
status_t conf_adjust_rx_level(int slot, float level);
status_t conf_get_signal_level(int slot, unsigned* tx_level, unsigned* rx_level);
// Occupied bridge slots, slot 0 included; 0 before init().
unsigned conf_port_count();

// WAV file players.
status_t player_create(const std::string& filename, unsigned options, int* player_id);
int player_get_conf_port(int player_id);
status_t player_destroy(int player_id);

// Sound devices: indexes in the enumeration's order, -1 the default.
status_t enum_snd_devs(std::vector<SoundDeviceInfo>* devices);
status_t get_snd_dev(int* capture_dev, int* playback_dev);
status_t set_snd_dev(int capture_dev, int playback_dev);

// Codecs: every codec whose id starts with id (ignoring case); priority 0 disables.
status_t codec_set_priority(std::string_view id, uint8_t priority);

}  // namespace tvx::ua
