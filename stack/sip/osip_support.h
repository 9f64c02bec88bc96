#pragma once
// The one place that includes GNU oSIP's headers (they need <sys/time.h> and <ctime> first)
// and the RAII owners for what oSIP allocates.
#include <sys/time.h>

#include <ctime>
#include <cstdlib>
#include <memory>
#include <string>

#include <osip2/osip.h>
#include <osipparser2/osip_parser.h>

namespace tvx::sip {

// Initialises oSIP's parser tables once per process and silences its own tracing.
void ensure_osip_ready();

struct OsipMessageDeleter {
  void operator()(osip_message_t* msg) const { osip_message_free(msg); }
};
using OsipMessagePtr = std::unique_ptr<osip_message_t, OsipMessageDeleter>;

struct OsipUriDeleter {
  void operator()(osip_uri_t* uri) const { osip_uri_free(uri); }
};
using OsipUriPtr = std::unique_ptr<osip_uri_t, OsipUriDeleter>;

// Takes ownership of a string oSIP allocated and returns it as std::string ("" for null).
std::string take_osip_string(char* text);

// oSIP keeps the quotes of quoted parameter values; this removes one pair if present.
std::string unquote(const char* text);

}  // namespace tvx::sip
