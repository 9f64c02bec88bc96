#pragma once
// A message in the form it leaves the socket, kept whole so that a retransmission sends
// exactly the same bytes.
#include <string>

namespace tvx::sip {

struct WireMessage {
  std::string bytes;
  std::string summary;  // "Request msg INVITE/cseq=1", for log lines
};

}  // namespace tvx::sip
