#pragma once
// Logging of the cipher module: level 3, sender "corvane crypto", and nothing at all unless
// the stack's current level lets level 3 through. A macro so that the compiler still checks
// every format against its arguments.
#include "stack/base/log.h"

namespace tvx::sipcrypto {

inline constexpr int kLogLevel = 3;
inline constexpr const char* kLogSender = "corvane crypto";

// Key material never reaches the log; lines that name a key show this in its place.
inline constexpr const char* kMaskedKey = "***";

}  // namespace tvx::sipcrypto

#define SIP_CRYPTO_LOG(...)                                                              \
  do {                                                                                   \
    if (::tvx::base::log::level() >= ::tvx::sipcrypto::kLogLevel)                        \
      ::tvx::base::log::write(::tvx::sipcrypto::kLogLevel, ::tvx::sipcrypto::kLogSender, \
                              __VA_ARGS__);                                              \
  } while (0)
