#pragma once
// The looping ring file on the sound device, as ring and as local ringback. Stopped by
// stop_ring_player (media_release.h). UI thread.
namespace tvx::app {

// Plays app_dir + "tvx.dat" in a loop into slot 0, unless a ring player exists already (one
// at most). A file that cannot be played is logged and the call goes on without a tone.
void start_ring_player();

}  // namespace tvx::app
