/*
 * Sets up oSIP once per process and provides two helpers that turn oSIP's C strings into
 * std::string. One helper frees oSIP's allocation after copying it; the other strips a single pair
 * of surrounding quotes.
 */
#include "stack/sip/osip_support.h"

#include <mutex>

namespace tvx::sip {
namespace {

void discard_trace(const char*, int, osip_trace_level_t, const char*, va_list) {}

}  // namespace

void ensure_osip_ready() {
  static std::once_flag once;
  // call_once makes any concurrent first callers wait until the parser tables are built, so
  // nothing can parse before parser_init finishes.
  std::call_once(once, [] {
    parser_init();
    // oSIP would print its parse complaints to the console; the stack logs failures itself.
    osip_trace_initialize_func(TRACE_LEVEL0, &discard_trace);
    for (int level = TRACE_LEVEL0; level < END_TRACE_LEVEL; ++level) {
      osip_trace_disable_level(static_cast<osip_trace_level_t>(level));
    }
  });
}

std::string take_osip_string(char* text) {
  if (text == nullptr) return {};
  std::string result(text);
  // The string is freed only after the copy is made, so the caller must not use text afterwards.
  osip_free(text);
  return result;
}

std::string unquote(const char* text) {
  if (text == nullptr) return {};
  std::string value(text);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace tvx::sip
