// A dial key: its local key tone on the sound device, then the digit into the number field,
// or to the far end as a telephone event during a call.
#include <memory>
#include <string>

#include "app/calls/call_identity.h"
#include "app/calls/call_texts.h"
#include "app/main_window/main_window.h"
#include "app/main_window/window_texts.h"
#include "app/shell/log_senders.h"
#include "app/shell/media_release.h"
#include "app/shell/resource_ids.h"
#include "app/store/app_state.h"
#include "stack/media/tone_generator.h"
#include "stack/ua/ua.h"

namespace tvx::app {

namespace {

constexpr unsigned kKeyToneOnMs = 100;
constexpr unsigned kKeyToneOffMs = 100;
constexpr unsigned kDefaultVolume = 0;
constexpr std::size_t kNumberFieldMax = 30;

// The key's tone, once, to the sound device only: never connected into a call. The
// generator is the key tone's until the next key press, Dial, Hangup or shut-down.
void play_key_tone(char digit) {
  AppState& state = app_state();
  auto generator = std::make_shared<media::ToneGenerator>("keytone");
  const media::ToneDigit tone{digit, kKeyToneOnMs, kKeyToneOffMs, kDefaultVolume};
  generator->play_digits({&tone, 1});
  state.key_tone_port = generator;
  ua::conf_add_port(generator, &state.key_tone_slot);
  ua::conf_connect(state.key_tone_slot, ua::kSoundDeviceSlot);
}

base::status_t send_dtmf(const char* key) {
  const AppState& state = app_state();
  ua::ApiLock lock;
  if (!live_call(state.current_call, state.current_call_serial)) return base::kErrInvalidOp;
  return ua::call_dial_dtmf(state.current_call, key);
}

}  // namespace

void Tarnvox_Main::PressKey(const char* key) {
  if (key == nullptr || key[0] == '\0') return;
  destroy_key_tone();
  play_key_tone(key[0]);

  if (app_state().current_call == kNoHandle) {
    std::string number(cut_utf8(item_text(IDC_DIALNUM), kNumberFieldMax));
    number += key;
    set_item_text(IDC_DIALNUM, number.size() > kNumberFieldMax ? std::string() : number);
    enable_item(IDC_DIAL, true);
    return;
  }
  if (const base::status_t status = send_dtmf(key); status != base::kSuccess) {
    ua::perror(kSenderMainWindow, text::kLogDtmfError, status);
  }
}

}  // namespace tvx::app
