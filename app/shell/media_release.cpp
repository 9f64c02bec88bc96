/*
 * Releases the ring player and the key tone held in the shared AppState, resetting each handle to
 * kNoHandle so that a repeated call finds nothing to do.
 */
#include "app/shell/media_release.h"

#include "app/store/app_state.h"
#include "stack/media/tone_generator.h"
#include "stack/ua/ua.h"

namespace tvx::app {

void stop_ring_player() {
  AppState& state = app_state();
  if (state.ring_player == kNoHandle) return;
  // The player is disconnected from the sound device first, while its conference port can still be
  // looked up.
  ua::conf_disconnect(ua::player_get_conf_port(state.ring_player), ua::kSoundDeviceSlot);
  ua::player_destroy(state.ring_player);
  state.ring_player = kNoHandle;
}

void destroy_key_tone() {
  AppState& state = app_state();
  if (state.key_tone_slot != kNoHandle) {
    ua::conf_disconnect(state.key_tone_slot, ua::kSoundDeviceSlot);
    ua::conf_remove_port(state.key_tone_slot);
  }
  // Checked apart from the slot, so a generator that was never added to the bridge is still
  // stopped and dropped.
  if (state.key_tone_port != nullptr) {
    if (auto* generator = dynamic_cast<media::ToneGenerator*>(state.key_tone_port.get())) generator->stop();
    state.key_tone_port.reset();
  }
  state.key_tone_slot = kNoHandle;
}

}  // namespace tvx::app
