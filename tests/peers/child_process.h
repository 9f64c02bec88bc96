#pragma once
// A program started by a test: argv with pipes on stdin, stdout and stderr, lines of its
// output collected by a reader thread, stopped by its PID (SIGTERM, then SIGKILL) when the
// object goes away. The child is killed as well if the test process dies.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace tvx::peers {

using namespace std::chrono_literals;
using Millis = std::chrono::milliseconds;

struct ChildOptions {
  std::string working_dir;                     // empty: the test's own
  std::map<std::string, std::string> env;      // added to (or replacing in) the test's environment
};

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv[0] (searched in PATH when it has no slash). False when it could not start.
  bool start(const std::vector<std::string>& argv, const ChildOptions& options = {});
  pid_t pid() const { return pid_; }
  bool running();

  // Writes line + "\n" to the child's stdin.
  bool send_line(const std::string& line);

  // Waits for the first stdout line not yet taken that matches pattern (std::regex_search)
  // and takes it; lines passed over stay for later waits. nullopt on timeout or when the
  // output ends without one.
  std::optional<std::string> wait_for_line(const std::string& pattern, Millis timeout);

  std::vector<std::string> stdout_lines();
  std::vector<std::string> stderr_lines();
  std::string describe();  // argv and all output, for failure messages

  // Waits for the child to end by itself; its exit code (128 + signal when killed).
  std::optional<int> wait_exit(Millis timeout);
  // SIGTERM, up to grace for it to end, then SIGKILL to its process group. Idempotent.
  void stop(Millis grace = 3000ms);

 private:
  void read_output();
  bool reap(bool block);

  pid_t pid_ = -1;
  std::optional<int> exit_code_;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  int stderr_fd_ = -1;
  std::vector<std::string> argv_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> out_lines_;
  std::vector<std::string> err_lines_;
  std::vector<bool> taken_;
  bool output_closed_ = false;
  bool stopped_ = false;
  std::thread reader_;
};

}  // namespace tvx::peers
