// Fuzzes the SIP receive path of a running user agent: CR/LF skipping, the cipher's
// receive seam (marker test and deciphering), parsing, and dispatch to transactions,
// dialogs and calls. Answers go to a discard address.
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "sipstack/sipstack.h"
#include "stack/sip/sip_endpoint.h"
#include "stack/ua/ua.h"
#include "stack/ua/ua_state.h"

namespace {

bool start_user_agent() {
  using namespace tvx;
  sipstack::install();
  if (ua::create() != 0) return false;
  ua::Config cfg;
  // Answer every incoming call so that more of the dialog code is reached.
  cfg.cb.on_incoming_call = [](int, int call_id) { ua::call_answer(call_id, 200); };
  ua::LoggingConfig log_cfg;
  log_cfg.level = 0;
  log_cfg.console_level = -1;
  if (ua::init(cfg, log_cfg, ua::MediaConfig{}) != 0) return false;
  ua::TransportConfig sip_cfg;
  sip_cfg.port = 0;
  if (ua::transport_create_udp(sip_cfg, nullptr) != 0) return false;
  ua::TransportConfig rtp_cfg;
  rtp_cfg.port = 47000;  // failures here only mean calls get 488
  ua::media_transports_create(rtp_cfg);
  return ua::start() == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = start_user_agent();
  if (!ready || size > tvx::sip::kMaxPacket) return 0;
  std::vector<char> buffer(size + 1);
  if (size > 0) std::memcpy(buffer.data(), data, size);
  const auto source = tvx::sip::SocketAddress::from_ipv4(htonl(0x7f000001), 9);
  std::lock_guard lock(tvx::ua::detail::api_mutex());
  tvx::ua::detail::Core* core = tvx::ua::detail::core();
  if (core == nullptr) return 0;
  core->sip->on_datagram(buffer.data(), size, source);
  return 0;
}
