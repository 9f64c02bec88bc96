/*
 * Runs sipp as a child process for one scenario and collects its error logs for failure messages.
 * start picks a free UDP port and launches through start_once, and if sipp exits within 300 ms it
 * retries with a new port and a new ChildProcess, up to five attempts. describe appends each
 * *_errors.log found in the folder that start stored in dir_.
 */
#include "tests/peers/sipp.h"

#include <fstream>
#include <sstream>

#include "tests/peers/peer_env.h"

namespace tvx::peers {

bool Sipp::start(SippRun& run, const std::filesystem::path& dir) {
  dir_ = dir;
  for (int attempt = 0; attempt < 5; ++attempt) {
    run.port = free_udp_port();
    // A launch that fails outright is not retried.
    if (!start_once(run)) return false;
    // sipp ends at once when it cannot bind its ports.
    if (!process_->wait_exit(300ms)) return true;
    process_ = std::make_unique<ChildProcess>();
  }
  // After five early exits, run.port keeps the last port tried.
  return false;
}

bool Sipp::start_once(const SippRun& run) {
  std::vector<std::string> argv{sipp_path(), "-sf", scenario_path(run.scenario), "-i", "127.0.0.1", "-p",
                                std::to_string(run.port), "-mp", std::to_string(free_udp_port(4)), "-m", "1",
                                "-nostdin", "-timeout", "90s", "-trace_err"};
  for (const auto& [name, value] : run.keys) argv.insert(argv.end(), {"-key", name, value});
  argv.insert(argv.end(), extra_args_.begin(), extra_args_.end());
  if (!run.service.empty()) argv.insert(argv.end(), {"-s", run.service});
  if (!run.remote.empty()) argv.push_back(run.remote);
  ChildOptions options;
  options.working_dir = dir_.string();
  return process_->start(argv, options);
}

std::string Sipp::describe() {
  std::ostringstream text;
  text << process_->describe();
  std::error_code ignored;
  // With the error_code overload, a missing folder yields no entries instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator(dir_, ignored)) {
    if (entry.path().string().ends_with("_errors.log")) {
      text << "-- " << entry.path().filename().string() << "\n" << std::ifstream(entry.path()).rdbuf();
    }
  }
  return text.str();
}

}  // namespace tvx::peers
