// Configuration files of any content: each input is written to a file and loaded into a
// fresh table, with logging on so that every log line's arguments are exercised too.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sipcrypto/crypto_table.h"
#include "sipcrypto/sip_crypto.h"
#include "sipcrypto/test_support.h"
#include "stack/base/log.h"

namespace {

// The file each input is written to, removed when the fuzzer ends.
class ConfigFile {
 public:
  ConfigFile() {
    char name[] = "/tmp/fuzz_crypto_loader_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    path_ = name;
  }
  ~ConfigFile() { unlink(path_.c_str()); }
  ConfigFile(const ConfigFile&) = delete;
  ConfigFile& operator=(const ConfigFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const std::string& config_path() {
  static const ConfigFile file;
  static const bool logging = [] {
    tvx::base::log::set_level(3);
    tvx::base::log::set_sink([](int, std::string_view, std::string_view) {});
    return true;
  }();
  (void)logging;
  return file.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = config_path();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  using namespace tvx::sipcrypto;
  sip_crypto_reset_for_tests();
  if (sip_crypto_init(path.c_str()) != 0) std::abort();  // the file exists and reads to its end
  if (sip_crypto_count < 1 || sip_crypto_count > kTableRows) std::abort();
  for (int row = 1; row < sip_crypto_count; ++row) {
    if (sip_crypto_table[row].security_index < 1 || sip_crypto_table[row].cipher == nullptr) std::abort();
  }
  return 0;
}
