#pragma once
// ALSA and JACK print their own complaints on stderr while PortAudio probes devices (dozens
// of lines in a machine without sound cards or a JACK server). This sends them to the
// stack's log at its most detailed level instead, where they help when a device misbehaves.

namespace tvx::media {

// Installs the handlers once per process; later calls do nothing. Call before PortAudio
// is initialised.
void route_audio_library_messages_to_log();

}  // namespace tvx::media
