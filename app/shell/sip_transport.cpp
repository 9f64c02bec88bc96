/*
 * Tries the UDP SIP transport on the configured port and walks upward through later ports only
 * when the first failure is "address in use".
 */
#include "app/shell/sip_transport.h"

#include <cerrno>

namespace tvx::app {

base::status_t address_in_use_status() { return base::status_from_errno(EADDRINUSE); }

SipTransportStart create_sip_transport(ua::TransportConfig& cfg) {
  SipTransportStart start;
  start.first_status = ua::transport_create_udp(cfg, nullptr);
  start.port = cfg.port;
  if (start.first_status == base::kSuccess) return start;
  if (start.first_status != address_in_use_status()) {
    start.outcome = SipTransportStart::Outcome::Failed;
    return start;
  }
  // Example: with 5060 in use the loop tries 5061 to 5070; starting at 65530 it stops after 65535,
  // with only five retries.
  for (int retry = 0; retry < kSipPortRetries && cfg.port < UINT16_MAX; ++retry) {
    ++cfg.port;
    start.port = cfg.port;
    // Failures here are not examined; first_status keeps the status from the configured port.
    if (ua::transport_create_udp(cfg, nullptr) == base::kSuccess) {
      start.outcome = SipTransportStart::Outcome::CreatedOnLaterPort;
      return start;
    }
  }
  start.outcome = SipTransportStart::Outcome::NoPortFree;
  return start;
}

}  // namespace tvx::app
