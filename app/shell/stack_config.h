#pragma once
// The configuration records the application hands to the stack. Process-wide: start-up
// fills them once, and register_account reuses the account record for every add.
#include "stack/ua/ua.h"

namespace tvx::app {

struct StackConfig {
  ua::Config ua_cfg;
  ua::LoggingConfig log_cfg;
  ua::MediaConfig media_cfg;
  ua::TransportConfig transport_cfg;
  ua::AccountConfig acc_cfg;
};

// The process's records. UI thread only.
StackConfig& stack_config();

}  // namespace tvx::app
