#pragma once
// A deciphering relay on loopback in front of a SIP peer, started on its own thread.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "tools/sip_relay/relay.h"

namespace tvx::peers {

// A relay in front of a plain SIP peer on `peer_port`; with translation, both ends see the
// relay in place of the other end, so that in-dialog requests pass it too. It traces what
// it passes when TVX_RELAY_TRACE is set.
inline std::unique_ptr<tools::Relay> start_relay_to(uint16_t peer_port, bool translate_addresses) {
  tools::RelayConfig config;
  config.peer = *tools::parse_ipv4_endpoint("127.0.0.1:" + std::to_string(peer_port));
  config.translate_addresses = translate_addresses;
  config.trace = std::getenv("TVX_RELAY_TRACE") != nullptr;
  auto relay = std::make_unique<tools::Relay>(config);
  relay->start_thread();
  return relay;
}

}  // namespace tvx::peers
