/*
 * Carries out the steps the desktop tests share: starting sipp peers in numbered working folders,
 * putting a deciphering relay in front of sipp for the registrar and for incoming calls, starting
 * the program and waiting until it has registered, and polling log files for a pattern. Every wait
 * goes through one poll loop that rereads the whole text every 100 ms until a line matches or the
 * deadline passes. start_registrar must run before start_registered_program, because it writes the
 * extension the program registers with into the database.
 */
#include "tests/desktop/desktop_test.h"

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace tvx::desktop {
namespace {

std::string read_all(const std::filesystem::path& path) {
  std::ostringstream text;
  // A file not written yet reads as empty text, so the poll keeps waiting instead of failing.
  text << std::ifstream(path).rdbuf();
  return text.str();
}

// Polls a text until a line of it matches; the first group (or the whole match).
std::optional<std::string> wait_for_match(const std::function<std::string()>& read, const std::string& pattern,
                                          Millis timeout) {
  const std::regex re(pattern);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The text is read at least once, even when the timeout is zero. The whole text is reread each
  // round, so a line that matched before matches again.
  do {
    std::istringstream lines(read());
    for (std::string line; std::getline(lines, line);) {
      std::smatch match;
      // With a capturing group, e.g. "dialled (.*)" on the line "dialled 2001", match.size() is 2
      // and the result is "2001". Without a group, the result is the matched part, not the whole
      // line.
      if (std::regex_search(line, match, re)) return match.size() > 1 ? match[1].str() : match[0].str();
    }
    std::this_thread::sleep_for(100ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> DesktopTest::SippPeer::wait_for_log(const std::string& pattern, Millis timeout) {
  return wait_for_match(
      [this] {
        std::string text;
        std::error_code ignored;
        // With the error_code, a folder that is missing yields no entries instead of throwing.
        // Every file ending in _logs.log is joined, in directory order.
        for (const auto& entry : std::filesystem::directory_iterator(dir, ignored)) {
          if (entry.path().string().ends_with("_logs.log")) text += read_all(entry.path());
        }
        return text;
      },
      pattern, timeout);
}

std::unique_ptr<DesktopTest::SippPeer> DesktopTest::start_sipp(const std::string& scenario,
                                                               std::vector<std::pair<std::string, std::string>> keys,
                                                               const std::string& remote, const std::string& service,
                                                               int calls) {
  auto peer = std::make_unique<SippPeer>();
  // Each peer gets its own numbered folder (sipp-1, sipp-2, ...), so the trace logs of several
  // peers in one test do not mix.
  peer->dir = scratch_.path() / ("sipp-" + std::to_string(++sipp_count_));
  std::filesystem::create_directories(peer->dir);
  peer->run.scenario = std::string(TVX_DESKTOP_SCENARIO_DIR) + "/" + scenario;
  peer->run.keys = std::move(keys);
  peer->run.remote = remote;
  peer->run.service = service;
  // -m ends sipp after that many calls. The default of 1000 keeps the registrar serving for the
  // whole test, while call_in passes 1.
  peer->sipp.set_extra_args({"-m", std::to_string(calls), "-timeout", "600s", "-trace_logs"});
  // Callers read run.port after start has returned, to aim their relay at this sipp.
  if (!peer->sipp.start(peer->run, peer->dir)) return nullptr;
  return peer;
}

std::unique_ptr<DesktopTest::SippPeer> DesktopTest::start_registrar(uint16_t peer_rtp) {
  // The relay is made first so that its port can go into the scenario's keys. sipp's port is known
  // only once sipp has started, so the relay is aimed and started afterwards.
  auto relay = std::make_unique<tools::Relay>(tools::RelayConfig{});
  auto registrar = start_sipp("registrar_callee.xml",
                              {{"relay_port", std::to_string(relay->port())}, {"peer_rtp", std::to_string(peer_rtp)}});
  if (!registrar) return nullptr;
  relay->set_peer(*tools::parse_ipv4_endpoint("127.0.0.1:" + std::to_string(registrar->run.port)));
  relay->start_thread();
  // The extension points at the relay, not at sipp. add_extension asserts, so HasFatalFailure
  // catches a failed insert.
  add_extension(relay->port(), "alice");
  if (HasFatalFailure()) return nullptr;
  // The peer takes ownership of the relay, which then lives as long as the peer.
  registrar->relay = std::move(relay);
  return registrar;
}

std::optional<Window> DesktopTest::start_registered_program(SippPeer& registrar) {
  if (!program_.start(desktop_, dir_)) {
    ADD_FAILURE() << "the program did not start\n" << report();
    return std::nullopt;
  }
  // The three waits run in order and stop at the first that fails: the window, then sipp's log
  // line for the REGISTER, then the 200 answer in the program's log. A window already found is
  // reset after a later failure, so the caller gets nullopt.
  auto main_window = program_.wait_for_main_window(60s);
  if (!main_window) {
    ADD_FAILURE() << "no main window\n" << report();
  } else if (!registrar.wait_for_log("registered", 60s)) {
    ADD_FAILURE() << "not registered\n" << registrar.sipp.describe() << report();
    main_window.reset();
  } else if (!wait_for_program_log("RX .*Response msg 200/REGISTER", 60s)) {
    ADD_FAILURE() << "the registrar's answer did not reach the program\n" << report();
    main_window.reset();
  }
  return main_window;
}

std::unique_ptr<DesktopTest::SippPeer> DesktopTest::call_in(const std::string& caller, uint16_t peer_rtp) {
  tools::RelayConfig config;
  // The relay's own side faces the program's SIP port. sipp sends to the relay's port, for service
  // alice and one call.
  config.our_side = *tools::parse_ipv4_endpoint("127.0.0.1:" + std::to_string(dir_.sip_port()));
  auto relay = std::make_unique<tools::Relay>(config);
  const std::string relay_port = std::to_string(relay->port());
  auto call = start_sipp("caller.xml",
                         {{"relay_port", relay_port}, {"caller", caller}, {"peer_rtp", std::to_string(peer_rtp)}},
                         "127.0.0.1:" + relay_port, "alice", 1);
  if (!call) return nullptr;
  relay->set_peer(*tools::parse_ipv4_endpoint("127.0.0.1:" + std::to_string(call->run.port)));
  relay->start_thread();
  call->relay = std::move(relay);
  return call;
}

bool DesktopTest::wait_for_program_log(const std::string& pattern, Millis timeout) {
  // The program's log file is reread whole each round. Before it exists, it reads as empty.
  return wait_for_match([this] { return read_all(dir_.log_path()); }, pattern, timeout).has_value();
}

}  // namespace tvx::desktop
