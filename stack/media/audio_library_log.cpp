/*
 * Sends ALSA and JACK diagnostic callbacks, where those libraries are compiled in, to the stack's
 * log at its most detailed level, and installs the handlers exactly once per process.
 */
#include "stack/media/audio_library_log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "stack/base/log.h"

#ifdef TVX_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif
#ifdef TVX_HAVE_JACK
#include <jack/jack.h>
#endif

namespace tvx::media {
namespace {

constexpr int kLibraryMessageLevel = base::log::kMaxLevel;

#ifdef TVX_HAVE_ALSA
// ALSA's handler type is a C variadic function.
void on_alsa_message(const char* file, int line, const char* function, int error, const char* fmt, ...) {
  // Skips the formatting work when the log would drop the message anyway.
  if (base::log::level() < kLibraryMessageLevel) return;
  char text[512];
  va_list args;
  va_start(args, fmt);
  // Messages longer than 511 characters are truncated.
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  // The text for the library's error code is appended only when that code is non-zero.
  base::log::write(kLibraryMessageLevel, "alsa", "%s:%d:(%s) %s%s%s", file, line, function, text,
                   error != 0 ? ": " : "", error != 0 ? snd_strerror(error) : "");
}
#endif

#ifdef TVX_HAVE_JACK
void on_jack_message(const char* text) { base::log::write(kLibraryMessageLevel, "jack", "%s", text); }
#endif

}  // namespace

void route_audio_library_messages_to_log() {
  static std::once_flag once;
  std::call_once(once, [] {
#ifdef TVX_HAVE_ALSA
    snd_lib_error_set_handler(&on_alsa_message);
#endif
#ifdef TVX_HAVE_JACK
    jack_set_error_function(&on_jack_message);
    jack_set_info_function(&on_jack_message);
#endif
  });
}

}  // namespace tvx::media
