/*
 * Keeps the single exit hook in a function-local static. end_process consults it before std::exit,
 * and fatal_exit reaches it after logging and destroying the stack.
 */
#include "app/shell/process_exit.h"

#include <cstdlib>

#include "app/shell/log_senders.h"
#include "stack/ua/ua.h"

namespace tvx::app {

namespace {
ProcessExitHook& exit_hook() {
  static ProcessExitHook hook;
  return hook;
}
}  // namespace

ProcessExitHook set_process_exit_hook(ProcessExitHook hook) {
  ProcessExitHook previous = std::move(exit_hook());
  exit_hook() = std::move(hook);
  return previous;
}

void end_process(int exit_code) {
  if (const ProcessExitHook& hook = exit_hook(); hook) hook(exit_code);
  // Reached when no hook is set or when the hook returned.
  std::exit(exit_code);
}

void fatal_exit(const char* text, base::status_t status) {
  ua::perror(kSenderDialProcess, text, status);
  ua::destroy();
  end_process(1);
}

}  // namespace tvx::app
