#pragma once
// sipp run from a scenario file of tests/peers/scenarios, one call (-m 1), on loopback.
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/peers/child_process.h"

namespace tvx::peers {

struct SippRun {
  std::string scenario;                                   // file name in the scenarios folder (or a path)
  uint16_t port = 0;                                      // sipp's SIP port, set by start()
  std::vector<std::pair<std::string, std::string>> keys;  // -key name value
  std::string remote;                                     // "host:port" for a caller; empty for a callee
  std::string service;                                    // -s, the user part a caller calls
};

class Sipp {
 public:
  // Starts sipp on a free port (set in run.port; another one when a test running in
  // parallel takes it first), with its working folder (for its error trace) in dir.
  bool start(SippRun& run, const std::filesystem::path& dir);
  // More options for the next start, after the defaults (a later one wins, as "-m 100").
  void set_extra_args(std::vector<std::string> args) { extra_args_ = std::move(args); }
  // Waits for sipp to end; its exit code (0: the call succeeded).
  std::optional<int> wait_exit(Millis timeout) { return process_->wait_exit(timeout); }
  void stop() { process_->stop(); }
  // The command and sipp's error trace, for failure messages.
  std::string describe();

 private:
  bool start_once(const SippRun& run);

  std::unique_ptr<ChildProcess> process_ = std::make_unique<ChildProcess>();
  std::filesystem::path dir_;
  std::vector<std::string> extra_args_;
};

}  // namespace tvx::peers
