#pragma once
// Shared set-up for the cipher tests: a fresh table, the cipher's log lines captured at
// level 3, and a private folder for configuration files.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "sipcrypto/sip_crypto.h"
#include "sipcrypto/test_support.h"
#include "stack/base/log.h"

namespace tvx::sipcrypto::testing {

class CryptoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("TVX_CRYPTO_BUILTIN_KEY");
    sip_crypto_reset_for_tests();
    base::log::set_level(3);
    base::log::set_sink([this](int level, std::string_view sender, std::string_view text) {
      EXPECT_EQ(level, 3) << text;
      EXPECT_EQ(sender, "corvane crypto") << text;
      lines.emplace_back(text);
    });
    std::string pattern = ::testing::TempDir() + "tvx_crypto_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }

  void TearDown() override {
    base::log::set_sink({});
    base::log::set_level(base::log::kDefaultLevel);
    sip_crypto_reset_for_tests();
    unsetenv("TVX_CRYPTO_BUILTIN_KEY");
    std::filesystem::remove_all(folder);
  }

  std::string write_file(const std::string& content) {
    const std::string path = (folder / "zavuvu_crypto.conf").string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // Initialises with a configuration file holding content.
  int init_with(const std::string& content) {
    return sip_crypto_init(write_file(content).c_str());
  }

  std::vector<std::string> lines;
  std::filesystem::path folder;
};

using Log = std::vector<std::string>;

}  // namespace tvx::sipcrypto::testing
