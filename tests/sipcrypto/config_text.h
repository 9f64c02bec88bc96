#pragma once
// Initialises the cipher with configured entries, for programs that need them in the table
// but keep no folder of their own (the benchmark, the decipher fuzzer): the text is written
// to a temporary file, loaded, and the file removed again.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "sipcrypto/sip_crypto.h"

namespace tvx::sipcrypto::testing {

// The result of sip_crypto_init for a file holding config. Aborts when no file can be made.
inline int init_from_config_text(const std::string& config) {
  char path[] = "/tmp/tvx_crypto_config_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) std::abort();
  const bool written = write(fd, config.data(), config.size()) == static_cast<ssize_t>(config.size());
  close(fd);
  const int result = written ? sip_crypto_init(path) : -1;
  unlink(path);
  if (!written) std::abort();
  return result;
}

}  // namespace tvx::sipcrypto::testing
