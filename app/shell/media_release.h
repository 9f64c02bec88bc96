#pragma once
// Tearing down the ring player and the key tone. Both are safe to repeat: with nothing
// to release they make no stack call.
namespace tvx::app {

// Disconnects the ring player from the sound device, destroys it and forgets its id.
void stop_ring_player();

// Disconnects the key tone from the sound device, removes it from the bridge, stops its
// generator and forgets both handles; the generator is freed with its last reference.
void destroy_key_tone();

}  // namespace tvx::app
