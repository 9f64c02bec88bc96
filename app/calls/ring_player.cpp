/*
 * Starts the single looping ring player and connects its conference port to the sound device. The
 * handle kept in app state is what stops a second start from creating another player.
 */
#include "app/calls/ring_player.h"

#include "app/calls/call_texts.h"
#include "app/shell/log_senders.h"
#include "app/shell/ring_file.h"
#include "app/store/app_state.h"
#include "stack/ua/ua.h"

namespace tvx::app {

namespace {
constexpr unsigned kLoopForever = 0;
}  // namespace

void start_ring_player() {
  AppState& state = app_state();
  // An existing handle means the ring is already playing, so this call does nothing.
  if (state.ring_player != kNoHandle) return;
  int player = kNoHandle;
  if (ua::player_create(ring_file_path(state.app_dir), kLoopForever, &player) != base::kSuccess) {
    ua::perror(kSenderDialProcess, text::kLogRingFileError, base::kSuccess);
    return;
  }
  state.ring_player = player;
  ua::conf_connect(ua::player_get_conf_port(player), ua::kSoundDeviceSlot);
}

}  // namespace tvx::app
