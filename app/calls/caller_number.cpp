/*
 * Takes the caller's number from the far end's Contact text and searches only its first 30
 * characters.
 */
#include "app/calls/caller_number.h"

namespace tvx::app {

namespace {
constexpr std::size_t kContactPrefix = 30;
}

std::string caller_number(std::string_view remote_contact) {
  // If the '@' lies beyond the first 30 characters, the result is empty.
  const std::string_view head = remote_contact.substr(0, kContactPrefix);
  const std::size_t colon = head.find(':');
  if (colon == std::string_view::npos) return {};
  const std::string_view rest = head.substr(colon + 1);
  const std::size_t at = rest.find('@');
  if (at == std::string_view::npos) return {};
  return std::string(rest.substr(0, at));
}

}  // namespace tvx::app
