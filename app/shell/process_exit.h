#pragma once
// Ending the process from inside start-up. The ending itself can be replaced, so that a
// test can run start-up in its own process and see the exit code instead of dying.
#include <functional>

#include "stack/base/status.h"

namespace tvx::app {

// Called in place of ending the process. It must not return normally (a test's hook
// throws); if it does, the process ends anyway.
using ProcessExitHook = std::function<void(int exit_code)>;

// Installs a hook (an empty one restores the real exit); returns the previous hook.
ProcessExitHook set_process_exit_hook(ProcessExitHook hook);

// Ends the process with exit_code at once.
[[noreturn]] void end_process(int exit_code);

// After a start-up failure: logs text with status, destroys the stack and ends the
// process with exit code 1.
[[noreturn]] void fatal_exit(const char* text, base::status_t status);

}  // namespace tvx::app
