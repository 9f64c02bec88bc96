/*
 * Holds the single, process-wide set of stack configuration records, built on first use.
 */
#include "app/shell/stack_config.h"

namespace tvx::app {

StackConfig& stack_config() {
  static StackConfig config;
  return config;
}

}  // namespace tvx::app
