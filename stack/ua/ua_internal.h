#pragma once
// What the facade's parts share inside stack/ua: the one API lock and the media endpoint
// that ua_core creates in init() and destroys in destroy().
#include <mutex>

namespace tvx::media {
class Endpoint;
}

namespace tvx::ua::detail {

// The user agent's recursive API lock; every facade function holds it while it runs.
std::recursive_mutex& api_mutex();

// The media endpoint of the initialised user agent, nullptr before init() and after
// destroy(). Read and used only while api_mutex() is held.
media::Endpoint* media_endpoint();

// Destroys every WAV player the facade created (defined by ua_media). destroy() calls it
// with the API lock held, before the media endpoint goes away.
void release_media_players();

}  // namespace tvx::ua::detail
