#pragma once
// The softphone's process-wide state: the nine settings of table `system`, the three
// account slots, the state of the one call, the handles and the program directory.
//
// Threading: the state is read and written on the UI thread alone. Stack callbacks that
// run on another thread post their report to the UI thread (see the application shell), so
// no lock guards this state and none is ever held across a call into the stack. The same
// holds for the database connection: every statement, and the reading of the last-insert
// row id after a history insert, happens on the UI thread, so an insert and its row id
// can never interleave with another thread's insert.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "app/store/database.h"
#include "app/store/fixed_text.h"
#include "stack/base/pool.h"

namespace tvx::media {
class Port;
}

namespace tvx::app {

// The rows of table `system`, in column order. All zero before they are loaded.
struct Settings {
  uint16_t local_sip_port = 0;
  uint16_t local_rtp_port_start = 0;
  uint8_t snd_tx_level = 0;  // speaker volume, slider position 0..100
  uint8_t snd_rx_level = 0;  // microphone volume, slider position 0..100
  uint8_t log_level = 0;
  int32_t microphone_dev = 0;
  int32_t speaker_dev = 0;
  bool rtp_red = false;  // "Media Transmission Enhanced"
  bool first_run = false;
};

// Values a setting takes when it loads as 0.
constexpr uint16_t kDefaultSipPort = 8060;
constexpr uint16_t kDefaultRtpPortStart = 20000;
constexpr uint8_t kDefaultSoundLevel = 30;

constexpr int kNoHandle = -1;

// One configured extension. The text widths include the terminator.
struct AccountSlot {
  int32_t acc_id = kNoHandle;   // the stack's account of this slot
  FixedText<128> reg_srv;       // "host:port"; empty = empty slot
  FixedText<64> label_user;     // copy of reg_user for display
  FixedText<64> reg_user;       // extension number, the SIP user name
  FixedText<64> reg_pwd;        // password in the clear
  FixedText<8> reg_timeout;     // registration expiry in seconds, decimal text
  bool is_enable = false;
  bool is_default = false;      // the extension for outgoing calls
  bool online = false;          // the last registration report was 200
  // "Registering..", "Disabled", "Online", ...; wide enough for "Err:%d, Retry.." with
  // any number, so a stack error number is kept whole.
  FixedText<32> status;

  // Back to the empty state every slot starts in.
  void clear() { *this = AccountSlot{}; }
};

constexpr int kAccountSlotCount = 3;
using AccountSlots = std::array<AccountSlot, kAccountSlotCount>;

struct AppState {
  Settings settings;
  AccountSlots account_slots;

  // The one call the user interface handles and what belongs to it.
  int32_t default_slot = kNoHandle;  // slot used for outgoing calls
  int32_t current_call = kNoHandle;
  // The stack's serial of the current call: call ids are reused, so a report acts on the
  // current call only when its serial matches too. 0 with no call.
  uint64_t current_call_serial = 0;
  int32_t ring_player = kNoHandle;
  int32_t call_seconds = 0;
  // The last key press's tone generator; freed once it is torn down and off the bridge.
  std::shared_ptr<media::Port> key_tone_port;
  int32_t key_tone_slot = kNoHandle;

  // Row-id cells: the history row id of every call that has one and has not yet been
  // reported ended, by the call's serial. Each call's cell is released once, at its end.
  std::map<uint64_t, std::unique_ptr<int32_t>> row_id_cells;

  // "tvxpool": the application's pool, released whole at shut-down.
  std::unique_ptr<base::Pool> app_pool;
  // The program directory, ending in a separator.
  std::string app_dir;
  // The one connection to the configuration database.
  Database cfg_db;
};

// The process's state. UI thread only.
AppState& app_state();

}  // namespace tvx::app
