/*
 * Keeps the process-wide stream hooks in atomics, so one setter and the per-packet readers on the
 * media and clock threads never race; each hook is stored and loaded separately.
 */
#include "stack/media/stream_hooks.h"

#include <atomic>
#include <string>

#include "stack/base/log.h"
#include "stack/media/repeat_limiter.h"

namespace tvx::media {
namespace {

// Set once before the stack runs and read on the media and clock threads.
std::atomic<TxEncodedHook> g_tx_encoded{nullptr};
std::atomic<RtpPayloadStartHook> g_rtp_payload_start{nullptr};
std::atomic<RxFramesHook> g_rx_frames{nullptr};

}  // namespace

void set_stream_hooks(const StreamHooks& hooks) {
  g_tx_encoded = hooks.tx_encoded;
  g_rtp_payload_start = hooks.rtp_payload_start;
  g_rx_frames = hooks.rx_frames;
}

StreamHooks stream_hooks() {
  // Returns a copy; on_rx_rtp takes one per packet, so all its steps see the same set.
  return StreamHooks{g_tx_encoded.load(), g_rtp_payload_start.load(), g_rx_frames.load()};
}

void stream_perror(const char* stream_name, const char* title, status_t status) {
  constexpr int kLevel = 4;
  // Skips building the text when level 4 is not logged.
  if (kLevel > base::log::level()) return;
  const std::string text =
      std::string(title) + ": " + base::status_text(status) + " [err:" + std::to_string(status) + "]";
  log_repeated(kLevel, stream_name, text);
}

}  // namespace tvx::media
