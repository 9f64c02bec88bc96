#pragma once
// tvx_agent's user agent: runs the stack through its facade, takes commands from stdin and
// prints the stack's reports on stdout, one line each.
//
// Commands run on the main thread. Stack callbacks print at once, on whichever thread the
// stack calls them; anything they want done (auto-answer) is posted to the main thread.
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "stack/ua/ua.h"
#include "tools/tvx_agent/options.h"

namespace tvx::tools {

class Agent {
 public:
  explicit Agent(AgentOptions options);
  ~Agent();
  Agent(const Agent&) = delete;
  Agent& operator=(const Agent&) = delete;

  // Starts the stack, serves stdin until "quit", end of input, SIGTERM or SIGINT, then
  // destroys the stack. The process exit code.
  int run();

 private:
  base::status_t start_stack();
  bool handle_command(const std::string& line);  // false: quit
  void print(const std::string& line);
  void post(std::function<void()> action);
  void run_posted();

  void on_incoming_call(int acc_id, int call_id);
  void on_call_state(int call_id);
  void on_call_media_state(int call_id);
  void on_reg_state(int acc_id);

  AgentOptions options_;
  std::mutex print_mutex_;
  std::mutex posted_mutex_;
  std::deque<std::function<void()>> posted_;
  int wake_fd_ = -1;  // eventfd that tells the main loop something was posted
  std::atomic<int> current_call_{ua::kInvalidId};
};

}  // namespace tvx::tools
