// The facade's media operations: conference bridge, WAV players, sound devices and codec
// priorities, all on the media endpoint that ua_core owns.
#include <array>
#include <memory>
#include <mutex>

#include "stack/media/conference.h"
#include "stack/media/endpoint.h"
#include "stack/media/sound_device.h"
#include "stack/media/wav_player.h"
#include "stack/ua/ua.h"
#include "stack/ua/ua_internal.h"

namespace tvx::ua {

namespace {

// Wraps the media endpoint's conference bridge, sound devices and codec priorities behind
// api_mutex(). It also keeps a table of up to kMaxPlayers WAV players, each entry holding its
// player and the bridge slot that player was added to; the table index is the player id. Each
// bridge operation first asks conference() and returns kSipErrNotInitialized while no media
// endpoint exists. player_create fills the lowest free entry. player_destroy and
// release_media_players remove the player's port from the bridge and clear the entry.
constexpr size_t kMaxPlayers = 32;

// An entry is free exactly when player is null; conf_slot is meaningful only while player is set.
struct PlayerEntry {
  std::shared_ptr<media::WavPlayer> player;
  int conf_slot = kInvalidId;
};

// The players of the one user agent, guarded by the API lock.
std::array<PlayerEntry, kMaxPlayers>& players() {
  // Static, so the table outlives the core; release_media_players empties it during destroy().
  static std::array<PlayerEntry, kMaxPlayers> table;
  return table;
}

// nullptr for an out-of-range id or a free entry.
PlayerEntry* find_player(int player_id) {
  if (player_id < 0 || static_cast<size_t>(player_id) >= kMaxPlayers) return nullptr;
  PlayerEntry& entry = players()[static_cast<size_t>(player_id)];
  return entry.player ? &entry : nullptr;
}

// The bridge of the running user agent, or nullptr before init().
media::Conference* conference() {
  media::Endpoint* endpoint = detail::media_endpoint();
  return endpoint ? &endpoint->conference() : nullptr;
}

}  // namespace

// Takes the recursive API lock again, which works while destroy() already holds it. Ports are
// removed only while the bridge exists; entries are cleared either way.
void detail::release_media_players() {
  std::lock_guard lock(api_mutex());
  media::Conference* conf = conference();
  for (PlayerEntry& entry : players()) {
    if (!entry.player) continue;
    if (conf) conf->remove_port(entry.conf_slot);
    entry = PlayerEntry{};
  }
}

status_t conf_add_port(std::shared_ptr<media::Port> port, int* slot) {
  std::lock_guard lock(detail::api_mutex());
  media::Conference* conf = conference();
  if (!conf) return base::kSipErrNotInitialized;
  return conf->add_port(std::move(port), slot);
}

status_t conf_remove_port(int slot) {
  std::lock_guard lock(detail::api_mutex());
  media::Conference* conf = conference();
  if (!conf) return base::kSipErrNotInitialized;
  return conf->remove_port(slot);
}

status_t conf_connect(int source, int sink) {
  std::lock_guard lock(detail::api_mutex());
  media::Conference* conf = conference();
  if (!conf) return base::kSipErrNotInitialized;
  return conf->connect(source, sink);
}

status_t conf_disconnect(int source, int sink) {
  std::lock_guard lock(detail::api_mutex());
  media::Conference* conf = conference();
  if (!conf) return base::kSipErrNotInitialized;
  return conf->disconnect(source, sink);
}

status_t conf_adjust_tx_level(int slot, float level) {
  std::lock_guard lock(detail::api_mutex());
  media::Conference* conf = conference();
  if (!conf) return base::kSipErrNotInitialized;
  return conf->adjust_tx_level(slot, level);
}

status_t conf_adjust_rx_level(int slot, float level) {
  std::lock_guard lock(detail::api_mutex());
  media::Conference* conf = conference();
  if (!conf) return base::kSipErrNotInitialized;
  return conf->adjust_rx_level(slot, level);
}

status_t conf_get_signal_level(int slot, unsigned* tx_level, unsigned* rx_level) {
  std::lock_guard lock(detail::api_mutex());
  media::Conference* conf = conference();
  if (!conf) return base::kSipErrNotInitialized;
  return conf->get_signal_level(slot, tx_level, rx_level);
}

unsigned conf_port_count() {
  std::lock_guard lock(detail::api_mutex());
  media::Conference* conf = conference();
  return conf ? conf->port_count() : 0;
}

// Fails with kErrInvalidArg before locking if player_id is null, and with kErrTooMany when all
// entries are in use. If the bridge rejects the port, the new player is dropped and no entry is
// taken.
status_t player_create(const std::string& filename, unsigned options, int* player_id) {
  if (!player_id) return base::kErrInvalidArg;
  std::lock_guard lock(detail::api_mutex());
  media::Conference* conf = conference();
  if (!conf) return base::kSipErrNotInitialized;

  auto& table = players();
  size_t free_index = kMaxPlayers;
  // Stops at the first free entry: with entries 0 and 1 in use, the new player gets id 2.
  for (size_t i = 0; i < kMaxPlayers && free_index == kMaxPlayers; ++i) {
    if (!table[i].player) free_index = i;
  }
  if (free_index == kMaxPlayers) return base::kErrTooMany;

  std::shared_ptr<media::WavPlayer> player;
  status_t status = media::WavPlayer::create(filename, options, &player);
  if (status != base::kSuccess) return status;
  int slot = kInvalidId;
  status = conf->add_port(player, &slot);
  if (status != base::kSuccess) return status;

  table[free_index] = PlayerEntry{std::move(player), slot};
  *player_id = static_cast<int>(free_index);  // written only on success
  return base::kSuccess;
}

int player_get_conf_port(int player_id) {
  std::lock_guard lock(detail::api_mutex());
  const PlayerEntry* entry = find_player(player_id);
  return entry ? entry->conf_slot : kInvalidId;
}

status_t player_destroy(int player_id) {
  std::lock_guard lock(detail::api_mutex());
  PlayerEntry* entry = find_player(player_id);
  if (!entry) return base::kErrInvalidArg;
  // The entry is cleared even when the bridge is already gone.
  if (media::Conference* conf = conference()) conf->remove_port(entry->conf_slot);
  *entry = PlayerEntry{};
  return base::kSuccess;
}

// Needs neither the lock nor an initialised agent. The list is cleared first, so on return it
// holds only the devices found now.
status_t enum_snd_devs(std::vector<SoundDeviceInfo>* devices) {
  if (!devices) return base::kErrInvalidArg;
  devices->clear();
  for (media::SoundDeviceInfo& device : media::enumerate_sound_devices()) {
    devices->push_back(SoundDeviceInfo{std::move(device.name), device.input_count, device.output_count,
                                       device.default_sample_rate});
  }
  return base::kSuccess;
}

status_t get_snd_dev(int* capture_dev, int* playback_dev) {
  std::lock_guard lock(detail::api_mutex());
  media::Conference* conf = conference();
  if (!conf) return base::kSipErrNotInitialized;
  // The devices are read from the bridge, so before init() this returns kSipErrNotInitialized.
  conf->get_sound_devices(capture_dev, playback_dev);
  return base::kSuccess;
}

status_t set_snd_dev(int capture_dev, int playback_dev) {
  std::lock_guard lock(detail::api_mutex());
  media::Conference* conf = conference();
  if (!conf) return base::kSipErrNotInitialized;
  return conf->set_sound_devices(capture_dev, playback_dev);
}

// The priority goes to the endpoint as given; before init() this returns kSipErrNotInitialized.
status_t codec_set_priority(std::string_view id, uint8_t priority) {
  std::lock_guard lock(detail::api_mutex());
  media::Endpoint* endpoint = detail::media_endpoint();
  if (!endpoint) return base::kSipErrNotInitialized;
  return endpoint->set_codec_priority(id, priority);
}

}  // namespace tvx::ua
