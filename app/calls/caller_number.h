#pragma once
// The caller's number as the incoming note, the number field and the history row show it.
#include <string>
#include <string_view>

namespace tvx::app {

// From the far end's Contact as printed text: within its first 30 characters, what follows
// the first ':' up to the first '@' after it. "<sip:1001@192.168.6.1:8060>" gives "1001".
// Empty when those 30 characters hold no ':', or no '@' after it.
std::string caller_number(std::string_view remote_contact);

}  // namespace tvx::app
