#include "tests/desktop/desktop_test.h"

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace tvx::desktop {
namespace {

std::string read_all(const std::filesystem::path& path) {
  std::ostringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

// Polls a text until a line of it matches; the first group (or the whole match).
std::optional<std::string> wait_for_match(const std::function<std::string()>& read, const std::string& pattern,
                                          Millis timeout) {
  const std::regex re(pattern);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    std::istringstream lines(read());
    for (std::string line; std::getline(lines, line);) {
      std::smatch match;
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
  peer->dir = scratch_.path() / ("sipp-" + std::to_string(++sipp_count_));
  std::filesystem::create_directories(peer->dir);
  peer->run.scenario = std::string(TVX_DESKTOP_SCENARIO_DIR) + "/" + scenario;
  peer->run.keys = std::move(keys);
  peer->run.remote = remote;
  peer->run.service = service;
  peer->sipp.set_extra_args({"-m", std::to_string(calls), "-timeout", "600s", "-trace_logs"});
  if (!peer->sipp.start(peer->run, peer->dir)) return nullptr;
  return peer;
}

bool DesktopTest::wait_for_program_log(const std::string& pattern, Millis timeout) {
  return wait_for_match([this] { return read_all(dir_.log_path()); }, pattern, timeout).has_value();
}

}  // namespace tvx::desktop
