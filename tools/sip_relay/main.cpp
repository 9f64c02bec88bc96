// sip_relay: a deciphering UDP relay between our stack and a plain SIP peer.
//
//   sip_relay --peer HOST:PORT [--listen PORT] [--our HOST:PORT] [--conf PATH]
//             [--reencipher INDEX] [--translate] [--trace] [--log-level N]
//
// Prints "LISTEN <port>" once the socket is bound, then relays until SIGTERM or SIGINT, and
// then its counts of datagrams on stderr.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "sipcrypto/sip_crypto.h"
#include "stack/base/log.h"
#include "tools/sip_relay/relay.h"

namespace {

void usage() {
  std::fprintf(stderr,
               "usage: sip_relay --peer HOST:PORT [--listen PORT] [--our HOST:PORT] [--conf PATH]\n"
               "                 [--reencipher INDEX] [--translate] [--trace] [--log-level N]\n");
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tvx;
  tools::RelayConfig config;
  bool have_peer = false;
  const char* conf_path = nullptr;
  int log_level = 1;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool has_value = i + 1 < argc;
    if (arg == "--translate") {
      config.translate_addresses = true;
    } else if (arg == "--trace") {
      config.trace = true;
    } else if (arg == "--peer" && has_value) {
      auto peer = tools::parse_ipv4_endpoint(argv[++i]);
      if (!peer) return usage(), 2;
      config.peer = *peer;
      have_peer = true;
    } else if (arg == "--our" && has_value) {
      config.our_side = tools::parse_ipv4_endpoint(argv[++i]);
      if (!config.our_side) return usage(), 2;
    } else if (arg == "--listen" && has_value) {
      config.listen_port = static_cast<uint16_t>(std::atoi(argv[++i]));
    } else if (arg == "--conf" && has_value) {
      conf_path = argv[++i];
    } else if (arg == "--reencipher" && has_value) {
      config.reencipher_index = std::atoi(argv[++i]);
    } else if (arg == "--log-level" && has_value) {
      log_level = std::atoi(argv[++i]);
    } else {
      usage();
      return 2;
    }
  }
  if (!have_peer) {
    usage();
    return 2;
  }
  base::log::set_level(log_level);
  sipcrypto::sip_crypto_init(conf_path);  // without a file only the built-in entry exists

  // The signals are taken by sigwait on this thread; the relay runs on its own.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  try {
    tools::Relay relay(config);
    std::printf("LISTEN %u\n", relay.port());
    std::fflush(stdout);
    relay.start_thread();
    int signal_number = 0;
    sigwait(&signals, &signal_number);
    relay.stop();
    const tools::RelayCounters& counters = relay.counters();
    std::fprintf(stderr, "relayed: from our side %llu, to the peer %llu, from the peer %llu, to our side %llu, dropped %llu\n",
                 static_cast<unsigned long long>(counters.from_our_side.load()),
                 static_cast<unsigned long long>(counters.to_peer.load()),
                 static_cast<unsigned long long>(counters.from_peer.load()),
                 static_cast<unsigned long long>(counters.to_our_side.load()),
                 static_cast<unsigned long long>(counters.dropped.load()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sip_relay: %s\n", e.what());
    return 1;
  }
  return 0;
}
