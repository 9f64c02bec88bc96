// Initialisation, marker, descriptors, built-in entry, lookup, and the quiet log levels.
#include <stdlib.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "sipcrypto/cipher_c0.h"
#include "sipcrypto/cipher_c1.h"
#include "sipcrypto/crypto_loader.h"
#include "sipcrypto/crypto_table.h"
#include "tests/sipcrypto/crypto_fixture.h"

namespace tvx::sipcrypto::testing {
namespace {

using TableTest = CryptoTest;

TEST_F(TableTest, InitialisationPlacesMarkerDescriptorsAndBuiltinEntry) {
  EXPECT_EQ(sip_crypto_marker_len, 0);
  EXPECT_EQ(init_with(""), 0);
  EXPECT_EQ(sip_crypto_marker_len, 10);
  EXPECT_EQ(std::string(sip_crypto_marker, 10), "tvx7q2m9k4");

  // Descriptor 0 points both directions of each form at the same XOR function, because XOR with
  // the same key undoes itself. Descriptor 1 keeps four separate c1 entry points.
  const sip_crypto_cipher& c0 = sip_crypto_ciphers[0];
  EXPECT_STREQ(c0.name, "c1");
  EXPECT_EQ(c0.encrypt, &sip_crypto_c0_xor);
  EXPECT_EQ(c0.decrypt, &sip_crypto_c0_xor);
  EXPECT_EQ(c0.encrypt_copy, &sip_crypto_c0_xor_copy);
  EXPECT_EQ(c0.decrypt_copy, &sip_crypto_c0_xor_copy);
  const sip_crypto_cipher& c1 = sip_crypto_ciphers[1];
  EXPECT_STREQ(c1.name, "c2");
  EXPECT_EQ(c1.encrypt, &sip_crypto_c1_encrypt);
  EXPECT_EQ(c1.decrypt, &sip_crypto_c1_decrypt);
  EXPECT_EQ(c1.encrypt_copy, &sip_crypto_c1_encrypt_copy);
  EXPECT_EQ(c1.decrypt_copy, &sip_crypto_c1_decrypt_copy);

  EXPECT_EQ(sip_crypto_table[0].security_index, 0);
  EXPECT_EQ(sip_crypto_table[0].cipher, &sip_crypto_ciphers[0]);
  EXPECT_STREQ(sip_crypto_table[0].keyvalue, "a7c3e59");
  EXPECT_EQ(sip_crypto_count, 1);
  EXPECT_TRUE(lines.empty());
}

// A setting that reads as a c0 key replaces the default key in row 0, and accepting it logs
// nothing.
TEST_F(TableTest, BuiltinKeyComesFromTheSettingWhenItIsAHexKey) {
  setenv("TVX_CRYPTO_BUILTIN_KEY", "1234abcd", 1);
  init_with("");
  EXPECT_STREQ(sip_crypto_table[0].keyvalue, "1234abcd");
  EXPECT_TRUE(lines.empty());
}

// "not-hex" cannot be read as hex at all. The 100 'a' characters are hex but too long for a key,
// so both fall back to "a7c3e59".
TEST_F(TableTest, UnusableBuiltinKeySettingFallsBackToTheDefault) {
  for (const std::string& setting : {std::string("not-hex"), std::string(100, 'a')}) {
    // Each setting needs a fresh table, because row 0 is only filled in by an init that follows a
    // reset.
    sip_crypto_reset_for_tests();
    lines.clear();
    setenv("TVX_CRYPTO_BUILTIN_KEY", setting.c_str(), 1);
    init_with("");
    EXPECT_STREQ(sip_crypto_table[0].keyvalue, "a7c3e59");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "TVX_CRYPTO_BUILTIN_KEY is not a c0 key, the default key is used");
    // The refusal line names the setting but never repeats its value.
    EXPECT_EQ(lines[0].find(setting), std::string::npos);
  }
}

// A missing file, a null path and a folder that opens but cannot be read all return -1 with one
// log line. Row 0, the count of 1 and the marker are still set up in each case.
TEST_F(TableTest, MissingNullOrUnreadableFileLeavesOnlyTheBuiltinEntry) {
  const struct {
    std::string path;
    bool null_path;
    const char* log;
  } cases[] = {{"/nonexistent/zavuvu_crypto.conf", false, "open file err"},
               {"", true, "filename is null..."},
               // A folder opens but every read fails; the loader must stop, not spin.
               {folder.string(), false, "read file err"}};
  for (const auto& c : cases) {
    sip_crypto_reset_for_tests();
    lines.clear();
    EXPECT_EQ(sip_crypto_init(c.null_path ? nullptr : c.path.c_str()), -1);
    EXPECT_EQ(lines, std::vector<std::string>{c.log});
    EXPECT_EQ(sip_crypto_table[0].cipher, &sip_crypto_ciphers[0]);
    EXPECT_EQ(sip_crypto_count, 1);
    EXPECT_EQ(sip_crypto_marker_len, 10);
  }
}

// Rows are searched by security index, not by position. Row 1 holds index 5, so index 9 is found
// in row 2, and index 0 in the built-in row 0.
TEST_F(TableTest, FindLooksThroughEveryRow) {
  init_with("5 c0 1\n9 c1 ab\n");
  lines.clear();
  const sip_crypto_entry* entry = nullptr;
  ASSERT_EQ(sip_crypto_find(9, &entry), 0);
  EXPECT_EQ(entry, &sip_crypto_table[2]);
  ASSERT_EQ(sip_crypto_find(0, &entry), 0);
  EXPECT_EQ(entry, &sip_crypto_table[0]);
  EXPECT_EQ(lines, (std::vector<std::string>{"get encryption by security index 9",
                                             "get encryption by security index 0"}));
  lines.clear();
  const sip_crypto_entry* untouched = &sip_crypto_table[1];
  // A failed lookup returns -1, leaves the caller's pointer as it was and logs nothing. The "get
  // encryption" line is written only on success.
  EXPECT_EQ(sip_crypto_find(6, &untouched), -1);
  EXPECT_EQ(untouched, &sip_crypto_table[1]);
  EXPECT_TRUE(lines.empty());
}

// The checks run in a fixed order: index, then cipher name, then key. Each call stops and logs at
// its first failure, so the three calls give exactly three lines.
TEST_F(TableTest, AddEntryRefusesNullTextsInOrder) {
  init_with("");
  EXPECT_EQ(sip_crypto_add_entry(0, nullptr, nullptr), -1);
  EXPECT_EQ(sip_crypto_add_entry(3, nullptr, nullptr), -1);
  // "0" is a valid cipher name here, so only the null key is left to be refused.
  EXPECT_EQ(sip_crypto_add_entry(3, "0", nullptr), -1);
  EXPECT_EQ(lines, (std::vector<std::string>{"security_index must greater than 0...",
                                             "ciphername NULL err...", "key NULL err..."}));
  EXPECT_EQ(sip_crypto_count, 1);
}

// The log shows 2147483647, so the oversized number saturates at the largest int instead of
// wrapping to 1, which would select c1 and accept the row.
TEST_F(TableTest, HugeCipherNumberNeverWrapsIntoAValidOne) {
  init_with("");
  // 2^32 + 1 would wrap to 1 in a 32-bit conversion.
  EXPECT_EQ(sip_crypto_add_entry(3, "4294967297", "abcd"), -1);
  EXPECT_EQ(lines, std::vector<std::string>{"unsupport cipher number 2147483647"});
}

// A null marker and a 41-character marker are both refused. The marker length stays 0 before init
// and 10 after it.
TEST_F(TableTest, MarkerIsSetAndTested) {
  EXPECT_EQ(sip_crypto_set_marker(nullptr), -1);
  EXPECT_EQ(sip_crypto_set_marker(std::string(41, 'm').c_str()), -1);
  EXPECT_EQ(sip_crypto_marker_len, 0);
  init_with("");
  EXPECT_EQ(sip_crypto_set_marker(std::string(41, 'm').c_str()), -1);
  EXPECT_EQ(sip_crypto_marker_len, 10);

  const struct {
    const char* text;
    int expected;
  } cases[] = {{"tvx7q2m9k4\0\0\0\0INVITE", 1}, {"tvx7q2m9k4", 1},    {"tvx7q2m9k", 0},
               {"tvx7q2m9k5xxxx", 0},           {"TVX7Q2M9K4xxxx", 0}, {"", 0},
               {"INVITE sip:1@h SIP/2.0", 0}};
  // Only the first 10 bytes are compared, case-sensitively. The bare marker matches, while 9
  // characters, a changed last character or upper case do not.
  for (const auto& c : cases) EXPECT_EQ(sip_crypto_has_marker(c.text), c.expected) << c.text;
  EXPECT_EQ(sip_crypto_has_marker(nullptr), 0);
}

// At level 2 and below the module writes nothing at all, whatever it does.
TEST_F(TableTest, SilentAtLevelTwoAndBelow) {
  // Every call below would log at level 3: the bad built-in key "zz", each kind of refused config
  // line, missing files, unknown index 77 and the one-character c1 key.
  for (int level : {2, 1, 0}) {
    sip_crypto_reset_for_tests();
    base::log::set_level(level);
    setenv("TVX_CRYPTO_BUILTIN_KEY", "zz", 1);
    init_with("# c\n\n0 c0 1\n5 c0 1\n5 c0 1\n6 c2 1\n7 c1 a\n8 c0 g\n9 C0 1\n4 c1 abcdef\n");
    sip_crypto_load_file(nullptr);
    sip_crypto_load_file("/nonexistent/file");
    const std::string plain = "OPTIONS sip:1@h SIP/2.0\r\n\r\n";
    for (int32_t index : {0, 4, 77}) {
      std::string buffer = plain + std::string(20, '\0');
      auto length = static_cast<int32_t>(plain.size());
      sip_crypto_encrypt(nullptr, nullptr, buffer.data(), length, index);
      // Writes the index into header bytes 10 to 13, most significant first, so the decrypt looks
      // up that same entry. For 77 the encrypt has failed and left no marker, so the decrypt
      // returns early.
      buffer[10] = 0, buffer[11] = 0, buffer[12] = 0, buffer[13] = static_cast<char>(index);
      sip_crypto_decrypt(nullptr, nullptr, buffer.data(), length);
    }
    std::string text = plain;
    int32_t copy_length = 0;
    std::string copy(plain.size(), '\0');
    sip_crypto_c1_encrypt_copy(copy.data(), copy_length, text.data(), 5, "k");
    sip_crypto_c1_decrypt_copy(copy.data(), copy_length, text.data(), 5, "key1");
    // gtest evaluates the streamed message only on failure, so lines.front() is never called on an
    // empty vector.
    EXPECT_TRUE(lines.empty()) << "level " << level << ": " << lines.front();
  }
}

}  // namespace
}  // namespace tvx::sipcrypto::testing
