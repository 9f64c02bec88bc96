#pragma once
// Creating the UDP SIP transport, with the retries on the next ports when the configured
// one is in use.
#include <cstdint>

#include "stack/ua/ua.h"

namespace tvx::app {

// Further ports tried after the first one was in use.
constexpr int kSipPortRetries = 10;

struct SipTransportStart {
  enum class Outcome {
    Created,            // on the configured port
    CreatedOnLaterPort, // the configured port was in use, a later one was free
    NoPortFree,         // the configured port and the ten after it were all unusable
    Failed,             // the first attempt failed for another reason than "in use"
  };
  Outcome outcome = Outcome::Created;
  base::status_t first_status = base::kSuccess;  // the first attempt's status
  uint16_t port = 0;                             // the port of the last attempt
};

// The stack's status for "address in use".
base::status_t address_in_use_status();

// Creates the transport on cfg.port; when that port is in use, raises cfg.port by one
// for each of up to ten further attempts, any failure of which moves on to the next port.
// A port beyond 65535 is never tried. cfg.port holds the last port tried.
SipTransportStart create_sip_transport(ua::TransportConfig& cfg);

}  // namespace tvx::app
