// The configuration file loader: one table of files, each with the rows it must add and the
// exact log lines it must write.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sipcrypto/crypto_table.h"
#include "tests/sipcrypto/crypto_fixture.h"

namespace tvx::sipcrypto::testing {
namespace {

// One expected table row. cipher_number indexes sip_crypto_ciphers.
struct Row {
  int32_t security_index;
  int cipher_number;
  std::string key;
};

// name labels the test, file is the whole configuration text, rows are the rows expected after row
// 0, and log is the exact line sequence.
struct LoaderCase {
  const char* name;
  std::string file;
  std::vector<Row> rows;
  std::vector<std::string> log;
};


// Each accepted line logs its index, cipher and a masked key, then the "ok" line with its 1-based
// line number.
Log accepted(int line, int32_t security_index, int cipher_number) {
  return {"security_index is " + std::to_string(security_index),
          "ciphername is c" + std::to_string(cipher_number), "keyvalue is ***",
          "parse " + std::to_string(line) + " line, ok..."};
}

// A refused line may log a reason first. Lines that fail the scan log only the "err" line.
Log refused(int line, const std::string& reason = "") {
  Log log;
  if (!reason.empty()) log.push_back(reason);
  log.push_back("parse " + std::to_string(line) + " line err, disregard it");
  return log;
}

Log join(std::initializer_list<Log> parts) {
  Log all;
  for (const Log& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Pads with spaces to an exact length, used to place a line break at character 1023.
std::string padded(std::string text, size_t size) {
  text.resize(size, ' ');
  return text;
}

const std::string kBadIndex = "security_index must greater than 0...";
const std::string kC1Length = "the length of c1 key must be >= 2 and <=32";
const std::string kC0Hex = "c0 key must be hex numbers";
// 32 characters is the longest accepted c1 key. One more 'k' is refused.
const std::string kKey32(32, 'k');
// 99 characters is the longest token the loader reads.
const std::string kKey99(99, 'e');

std::string ten_entries() {
  std::string file;
  for (int i = 1; i <= 10; ++i) file += std::to_string(i) + " c0 " + std::to_string(i) + "\n";
  return file;
}

// Row 0 holds the built-in entry, so nine file entries fill the table and the tenth is refused.
Log ten_entries_log() {
  Log log;
  for (int i = 1; i <= 9; ++i) log = join({log, accepted(i, i, 0)});
  return join({log, refused(10, "cipher table full, security index 10 disregarded")});
}

std::vector<Row> nine_rows() {
  std::vector<Row> rows;
  for (int i = 1; i <= 9; ++i) rows.push_back({i, 0, std::to_string(i)});
  return rows;
}

// Notable cases: blank lines are refused while '#' lines log a comment count. The duplicate index
// is caught before the unsupported c7. "cx" selects c0 and "c01" selects c1. "c 1" and "7c0" scan,
// but "C0" does not. A token over 99 characters refuses its line.
const LoaderCase kCases[] = {
    {"CommentsAndBlankLines", "# first\n\n#5 c0 1\n   \t\n", {},
     {"1 comments lines", "parse 2 line err, disregard it", "3 comments lines",
      "parse 4 line err, disregard it"}},
    {"IndexZero", "0 c0 abc\n", {}, refused(1, kBadIndex)},
    {"IndexNegative", "-4 c1 abcd\n", {}, refused(1, kBadIndex)},
    {"DuplicateReportedBeforeCipherNumber", "5 c0 1f\n5 c7 1f\n", {{5, 0, "1f"}},
     join({accepted(1, 5, 0), refused(2, "The security index 5 has existed...")})},
    {"UnsupportedCipherNumber", "4 c2 abc\n", {}, refused(1, "unsupport cipher number 2")},
    {"LetterCipherSelectsC0AndZeroOneSelectsC1", "4 cx 12\n6 c01 ab\n", {{4, 0, "12"}, {6, 1, "ab"}},
     join({accepted(1, 4, 0), accepted(2, 6, 1)})},
    {"WhiteSpaceAroundTokens", "6 c 1 abcd\n7c0 ff\n  +8 c0 0xff\n", {{6, 1, "abcd"}, {7, 0, "ff"}, {8, 0, "0xff"}},
     join({accepted(1, 6, 1), accepted(2, 7, 0), accepted(3, 8, 0)})},
    {"UppercaseCFailsTheScan", "3 C0 abc\n", {}, refused(1)},
    {"MissingKey", "3 c0\n", {}, refused(1)},
    {"C1KeyLengths", "1 c1 a\n2 c1 ab\n3 c1 " + kKey32 + "\n4 c1 " + kKey32 + "k\n",
     {{2, 1, "ab"}, {3, 1, kKey32}},
     join({refused(1, kC1Length), accepted(2, 2, 1), accepted(3, 3, 1), refused(4, kC1Length)})},
    {"NonHexC0Key", "2 c0 g123\n3 c0 Zed\n4 c0 x1\n", {},
     join({refused(1, kC0Hex), refused(2, kC0Hex), refused(3, kC0Hex)})},
    {"NineDigitHexKeyStoredWhole", "2 c0 123456789\n", {{2, 0, "123456789"}}, accepted(1, 2, 0)},
    {"WordsAfterKeyIgnored", "2 c1 abcd more words\n3 c0 ff # note\n", {{2, 1, "abcd"}, {3, 0, "ff"}},
     join({accepted(1, 2, 1), accepted(2, 3, 0)})},
    {"LastLineWithoutNewline", "5 c0 ab", {{5, 0, "ab"}}, accepted(1, 5, 0)},
    // 1500 characters: the first 1023 are one line, the remaining 477 another.
    {"LongLineHandledAsTwoLines", padded("7 c0 abc", 1023) + padded("8 c1 zz", 477) + "\n9 c0 1\n",
     {{7, 0, "abc"}, {8, 1, "zz"}, {9, 0, "1"}},
     join({accepted(1, 7, 0), accepted(2, 8, 1), accepted(3, 9, 0)})},
    {"LongLineOfNoise", std::string(1500, 'x') + "\n", {}, join({refused(1), refused(2)})},
    {"TenthEntryHasNoRow", ten_entries(), nine_rows(), ten_entries_log()},
    // 99 characters fit a token; a longer token makes the line unreadable, never overflows.
    {"TokensOver99Characters",
     "2 c1 " + std::string(100, 'k') + "\n3 c" + std::string(100, '1') + " ab\n4 c0 " + kKey99 + "\n",
     {{4, 0, kKey99}}, join({refused(1), refused(2), accepted(3, 4, 0)})},
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const LoaderCase& c, std::ostream* out) { *out << c.name; }

// Runs each entry of kCases on a fresh table, with the fixture capturing the log.
class LoaderTest : public CryptoTest, public ::testing::WithParamInterface<LoaderCase> {};

TEST_P(LoaderTest, AddsRowsAndLogsLines) {
  const LoaderCase& c = GetParam();
  EXPECT_EQ(init_with(c.file), 0);
  EXPECT_EQ(lines, c.log);

  // Every accepted line adds exactly one row after the built-in entry.
  ASSERT_EQ(sip_crypto_count, 1 + static_cast<int32_t>(c.rows.size()));
  EXPECT_EQ(sip_crypto_table[0].security_index, 0);
  EXPECT_STREQ(sip_crypto_table[0].keyvalue, "a7c3e59");
  for (size_t i = 0; i < c.rows.size(); ++i) {
    const sip_crypto_entry& row = sip_crypto_table[i + 1];
    EXPECT_EQ(row.security_index, c.rows[i].security_index) << "row " << i + 1;
    // Compares descriptor addresses, so the row must point into sip_crypto_ciphers, not at a copy.
    EXPECT_EQ(row.cipher, &sip_crypto_ciphers[c.rows[i].cipher_number]) << "row " << i + 1;
    EXPECT_EQ(row.keyvalue, c.rows[i].key) << "row " << i + 1;
  }
  // Refused lines must leave no partial row. Every unused row keeps index 0, a null cipher and an
  // empty key.
  for (size_t i = c.rows.size() + 1; i < kTableRows; ++i) {
    EXPECT_EQ(sip_crypto_table[i].security_index, 0) << "row " << i;
    EXPECT_EQ(sip_crypto_table[i].cipher, nullptr) << "row " << i;
    EXPECT_STREQ(sip_crypto_table[i].keyvalue, "") << "row " << i;
  }
}

// Uses each case's name as the test name.
INSTANTIATE_TEST_SUITE_P(Files, LoaderTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LoaderCase>& file) { return std::string(file.param.name); });

}  // namespace
}  // namespace tvx::sipcrypto::testing
