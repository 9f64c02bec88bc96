// The two ciphers on their own: key reading, the byte rules, copy forms and their logs.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sipcrypto/cipher_c0.h"
#include "sipcrypto/cipher_c1.h"
#include "tests/sipcrypto/crypto_fixture.h"

namespace tvx::sipcrypto::testing {
namespace {

using CipherTest = CryptoTest;

// The c0 key must read exactly as scanf's "%8x" reads it, including its odd corners.
TEST(C0KeyTest, ReadsAsScanfEightHexDigits) {
  // The width of 8 counts any sign and "0x" characters too, so "0X12345678" yields only 0x123456.
  // The list covers leading white space, signs, lone prefixes, empty input and more than eight
  // digits.
  const char* keys[] = {"a7c3e59", "123456789", "0x1234567", "0X12345678", "-1", "+ff",
                        " \t\nab", "0x", "0xg", "xyz", "", "-", "+", "g1", "ffffffff",
                        "-ffffffff", "0", "00000000f", "  -0x7fffff", "12 34", "+0x", "-0xz1",
                        "FfFfFfFfFf", "0x0x12", "+-1"};
  for (const char* key : keys) {
    unsigned int expected = 0;
    // sscanf itself is the reference: a key is readable exactly when one conversion succeeds.
    const bool readable = std::sscanf(key, "%8x", &expected) == 1;
    const auto value = parse_c0_key(key);
    // Both sides must agree on readability, and the values are compared only when both read a
    // number.
    EXPECT_EQ(value.has_value(), readable) << '"' << key << '"';
    if (value && readable) {
      EXPECT_EQ(*value, expected) << '"' << key << '"';
    }
  }
  // A null key must be refused, which sscanf cannot be asked about.
  EXPECT_FALSE(parse_c0_key(nullptr));
}

// Reference of the c0 rule, one byte at a time.
std::vector<char> c0_by_rule(std::vector<char> text, uint32_t key) {
  // K3 is the most significant byte. Each group of four takes K1, K0, K3, K2, so key 0xa1b2c3d4
  // gives c3 d4 a1 b2.
  const auto k3 = static_cast<char>(key >> 24), k2 = static_cast<char>(key >> 16),
             k1 = static_cast<char>(key >> 8), k0 = static_cast<char>(key);
  // Only whole groups are changed, and the condition avoids a size_t underflow below 4 bytes. For
  // 7 bytes the loop runs at offset 0 only, because 8 > 7, so bytes 4 to 6 keep their values.
  for (size_t offset = 0; offset + 4 <= text.size(); offset += 4) {
    text[offset] ^= k1;
    text[offset + 1] ^= k0;
    text[offset + 2] ^= k3;
    text[offset + 3] ^= k2;
  }
  return text;
}

TEST(C0Test, WorkedExampleSevenBytes) {
  // K3 K2 K1 K0 = a1 b2 c3 d4: t0^K1, t1^K0, t2^K3, t3^K2, then t4..t6 unchanged.
  std::vector<char> text = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16};
  const std::vector<char> expected = {static_cast<char>(0x10 ^ 0xc3), static_cast<char>(0x11 ^ 0xd4),
                                      static_cast<char>(0x12 ^ 0xa1), static_cast<char>(0x13 ^ 0xb2),
                                      0x14, 0x15, 0x16};
  const int32_t length = 7;
  // The key text "a1b2c3d4" reads as 0xa1b2c3d4. Bytes 4 to 6 lie outside any whole group.
  ASSERT_EQ(sip_crypto_c0_xor(text.data(), length, "a1b2c3d4"), 0);
  EXPECT_EQ(text, expected);
  // The in-place form leaves the length as it was given.
  EXPECT_EQ(length, 7);
}

// Every length from 0 to 40 against the byte-wise rule (covers the wide and narrow steps).
TEST(C0Test, AllLengthsFollowTheGroupRule) {
  for (int32_t length = 0; length <= 40; ++length) {
    std::vector<char> text(static_cast<size_t>(length));
    text.reserve(64);  // a real buffer even for the empty text
    for (int32_t i = 0; i < length; ++i) text[static_cast<size_t>(i)] = static_cast<char>('A' + i);
    // "a7c3e59" has seven digits, so it reads as 0x0a7c3e59 with a zero top byte.
    const std::vector<char> expected = c0_by_rule(text, 0x0a7c3e59);
    std::vector<char> in_place = text;
    // A byte after the given length shows whether the cipher writes past it.
    in_place.push_back('Z');  // never touched
    ASSERT_EQ(sip_crypto_c0_xor(in_place.data(), length, "a7c3e59"), 0);
    EXPECT_EQ(std::vector<char>(in_place.begin(), in_place.begin() + length), expected)
        << "length " << length;
    EXPECT_EQ(in_place.back(), 'Z');

    // One byte larger than the text and filled with 'Z', so an overrun shows in the last byte.
    std::vector<char> copy(text.size() + 1, 'Z');
    // Starts at -5 so the check proves the copy form stores the source length.
    int32_t copy_length = -5;
    std::vector<char> source = text;
    // Keeps data() pointing at real storage when the text is empty.
    source.reserve(64);
    ASSERT_EQ(sip_crypto_c0_xor_copy(copy.data(), copy_length, source.data(), length, "a7c3e59"), 0);
    EXPECT_EQ(copy_length, length);
    EXPECT_EQ(std::vector<char>(copy.begin(), copy.begin() + length), expected);
    EXPECT_EQ(copy.back(), 'Z') << "wrote past the source length";
    // The copy form must not change its source.
    EXPECT_EQ(text, source);
  }
}

// "%8x" stops after eight digits, so the ninth digit changes nothing. The 16 bytes give four whole
// groups to compare.
TEST(C0Test, NineDigitKeyUsesItsFirstEightDigits) {
  std::vector<char> a(16, 'x'), b(16, 'x');
  const int32_t length = 16;
  sip_crypto_c0_xor(a.data(), length, "123456789");
  sip_crypto_c0_xor(b.data(), length, "12345678");
  EXPECT_EQ(a, b);
}

// A zero key XORs with zero bytes, and an unreadable key leaves the text alone. Texts under 4
// bytes have no whole group. Each case still returns 0.
TEST(C0Test, ZeroOrUnreadableKeyAndShortTextsChangeNothing) {
  const struct {
    const char* key;
    std::string text;
  } cases[] = {{"0", "INVITE sip:x"}, {"00000000", "INVITE sip:x"}, {"zz", "INVITE sip:x"},
               {"a7c3e59", "abc"}, {"a7c3e59", ""}};
  for (const auto& c : cases) {
    std::string text = c.text;
    const auto length = static_cast<int32_t>(text.size());
    ASSERT_EQ(sip_crypto_c0_xor(text.data(), length, c.key), 0);
    EXPECT_EQ(text, c.text) << c.key;
  }
}

// Unlike c1, c0 writes no log line, even on success.
TEST_F(CipherTest, C0LogsNothing) {
  std::string text = "INVITE sip:2001";
  const auto length = static_cast<int32_t>(text.size());
  sip_crypto_c0_xor(text.data(), length, "a7c3e59");
  EXPECT_TRUE(lines.empty());
}

// h is half the key length rounded down, and p_i = a_i XOR a_(i+h). The text is XORed with p in
// whole blocks of h bytes: 7 = 3*2 + 1, so '6' is left unchanged.
TEST(C1Test, WorkedExampleFiveCharacterKey) {
  // Key a0..a4 = "abcde": h 2, p0 = a^c, p1 = b^d; 'e' takes no part.
  const char p0 = 'a' ^ 'c', p1 = 'b' ^ 'd';
  const std::string plain = "0123456";
  const std::string expected = {static_cast<char>('0' ^ p0), static_cast<char>('1' ^ p1),
                                static_cast<char>('2' ^ p0), static_cast<char>('3' ^ p1),
                                static_cast<char>('4' ^ p0), static_cast<char>('5' ^ p1), '6'};
  std::string text = plain;
  const int32_t length = 7;
  ASSERT_EQ(sip_crypto_c1_encrypt(text.data(), length, "abcde"), 0);
  EXPECT_EQ(text, expected);

  std::string copy(8, 'Z');
  int32_t copy_length = 0;
  // The decrypt copy applies the same XOR, so from the plain text it produces the same bytes as
  // the encrypt. It writes exactly 7 bytes and leaves the eighth 'Z' untouched.
  ASSERT_EQ(sip_crypto_c1_decrypt_copy(copy.data(), copy_length, plain.data(), length, "abcde"), 0);
  EXPECT_EQ(copy.substr(0, 7), expected);
  EXPECT_EQ(copy[7], 'Z');
  EXPECT_EQ(copy_length, 7);
}

// "k3y-0f-odd" has 10 characters and "k3y-0f-odd7" has 11. Both give h = 5 and the same halves, so
// the 11th character takes no part.
TEST(C1Test, OddKeyActsAsKeyWithoutItsLastCharacter) {
  std::string a = "REGISTER sip:192.168.0.1 SIP/2.0", b = a;
  const auto length = static_cast<int32_t>(a.size());
  sip_crypto_c1_encrypt(a.data(), length, "k3y-0f-odd");
  sip_crypto_c1_encrypt(b.data(), length, "k3y-0f-odd7");
  EXPECT_EQ(a, b);
}

// "abcabc" has equal halves, so every p byte is zero. "xyzxyzX" has equal halves plus an unused
// seventh character. "0123456789ab" gives h = 6, longer than the 5-byte text, so no whole block
// fits.
TEST(C1Test, EqualHalvesOrShortTextChangeNothing) {
  const struct {
    const char* key;
    std::string text;
  } cases[] = {{"abcabc", "REGISTER sip:192.168.0.1"}, {"xyzxyzX", "BYE"}, {"0123456789ab", "short"}};
  for (const auto& c : cases) {
    std::string text = c.text;
    const auto length = static_cast<int32_t>(text.size());
    ASSERT_EQ(sip_crypto_c1_encrypt(text.data(), length, c.key), 0);
    EXPECT_EQ(text, c.text) << c.key;
  }
}

// With a 32-character key, h = 16 and the halves differ, so the text changes. The encrypt and
// decrypt forms do the same XOR, and a second application restores the text.
TEST(C1Test, EncryptAndDecryptFormsAreInterchangeable) {
  const std::string plain = "SIP/2.0 200 OK\r\nCSeq: 1 REGISTER\r\n\r\n";
  const auto length = static_cast<int32_t>(plain.size());
  const char* key = "0123456789abcdefFEDCBA9876543210";  // 32 characters
  std::string a = plain, b = plain;
  sip_crypto_c1_encrypt(a.data(), length, key);
  sip_crypto_c1_decrypt(b.data(), length, key);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, plain);
  sip_crypto_c1_encrypt(a.data(), length, key);
  EXPECT_EQ(a, plain);
}

TEST_F(CipherTest, C1InPlaceLogsShapeOfKeyButNeverTheKey) {
  const char p0 = 'a' ^ 'c', p1 = 'b' ^ 'd';
  std::string text = "0123456";
  const int32_t length = 7;
  ASSERT_EQ(sip_crypto_c1_encrypt(text.data(), length, "abcde"), 0);
  const std::string data = {static_cast<char>('0' ^ p0), static_cast<char>('1' ^ p1),
                            static_cast<char>('2' ^ p0), static_cast<char>('3' ^ p1),
                            static_cast<char>('4' ^ p0), static_cast<char>('5' ^ p1), '6'};
  // The lines show the key's length, half-length and block count (7 / 2 = 3), while both halves
  // are masked as "***". The data line shows the result bytes.
  const std::vector<std::string> expected = {
      "key length is 5", "subkey length is 2", "k1 is ***",          "k2 is ***",
      "cycle number is 3", "encrypted data is " + data, "encrypted data len is 7"};
  EXPECT_EQ(lines, expected);

  lines.clear();
  // The decrypt form logs the same five key lines, then its own data and length lines at positions
  // 5 and 6.
  ASSERT_EQ(sip_crypto_c1_decrypt(text.data(), length, "abcde"), 0);
  EXPECT_EQ(lines.at(5), "decrypted data is 0123456");
  EXPECT_EQ(lines.at(6), "decrypted data len is 7");
}

TEST_F(CipherTest, C1CopyFormsLogTheirOwnLines) {
  const std::string source = "ACK sip:1@h SIP/2.0";
  const auto length = static_cast<int32_t>(source.size());
  std::string destination(source.size() + 1, '\0');
  int32_t destination_length = 0;
  // "wxyz" gives h = 2. The 19-byte text holds 19 / 2 = 9 whole blocks.
  const std::vector<std::string> key_lines = {"key length is 4", "subkey length is 2", "k1 is ***",
                                              "k2 is ***", "cycle number is 9"};

  ASSERT_EQ(sip_crypto_c1_encrypt_copy(destination.data(), destination_length, source.data(),
                                       length, "wxyz"), 0);
  std::vector<std::string> expected = key_lines;
  expected.push_back("encrypted data is " + destination.substr(0, source.size()));
  expected.push_back("encrypted data len is 19");
  EXPECT_EQ(lines, expected);

  lines.clear();
  std::string plain(source.size() + 1, '\0');
  ASSERT_EQ(sip_crypto_c1_decrypt_copy(plain.data(), destination_length, destination.data(),
                                       length, "wxyz"), 0);
  expected = key_lines;
  // The decrypt copy logs the key lines and the length line but no data line.
  expected.push_back("decrypted data len is 19");
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(plain.substr(0, source.size()), source);
}

// Both the length and the first NUL limit the text shown on the data line.
TEST_F(CipherTest, C1DataLineStopsAtNulAndAtLength) {
  // Equal halves keep the bytes, so the data shown is the text itself.
  std::string text = "abcdefgh";
  // Only the first 4 of the 8 bytes are passed, so the line shows "abcd".
  ASSERT_EQ(sip_crypto_c1_encrypt(text.data(), 4, "qq"), 0);
  EXPECT_EQ(lines.at(5), "encrypted data is abcd");
  lines.clear();
  text = std::string("ab\0cd", 5);
  // The NUL at offset 2 ends the line at "ab", even though the length is 5.
  ASSERT_EQ(sip_crypto_c1_encrypt(text.data(), 5, "qq"), 0);
  EXPECT_EQ(lines.at(5), "encrypted data is ab");
}

// Keys of 0 and 1 characters give h = 0 and are refused by every c1 form, with no output and no
// change to the lengths.
TEST_F(CipherTest, C1KeyShorterThanTwoFailsAndWritesNothing) {
  for (const char* key : {"", "k"}) {
    std::string destination = "unchanged";
    int32_t destination_length = 42;
    const std::string source = "INVITE";
    EXPECT_EQ(sip_crypto_c1_encrypt_copy(destination.data(), destination_length, source.data(), 6, key), -1);
    EXPECT_EQ(sip_crypto_c1_decrypt_copy(destination.data(), destination_length, source.data(), 6, key), -1);
    EXPECT_EQ(destination, "unchanged");
    EXPECT_EQ(destination_length, 42);
    // The in-place forms refuse such a key too instead of dividing by a zero block size.
    std::string text = "INVITE";
    EXPECT_EQ(sip_crypto_c1_encrypt(text.data(), 6, key), -1);
    EXPECT_EQ(sip_crypto_c1_decrypt(text.data(), 6, key), -1);
    EXPECT_EQ(text, "INVITE");
  }
  // Four calls for each of the two keys give eight identical refusal lines.
  EXPECT_EQ(lines, std::vector<std::string>(8, "c1 key too short"));
}

// Each form returns -1 for a null text, source, destination or key, and the text stays as it was.
TEST_F(CipherTest, NullArgumentsFail) {
  char text[] = "abcd";
  int32_t length = 4;
  EXPECT_EQ(sip_crypto_c0_xor(nullptr, length, "1"), -1);
  EXPECT_EQ(sip_crypto_c0_xor(text, length, nullptr), -1);
  EXPECT_EQ(sip_crypto_c1_encrypt(nullptr, length, "ab"), -1);
  EXPECT_EQ(sip_crypto_c1_decrypt(text, length, nullptr), -1);
  EXPECT_EQ(sip_crypto_c0_xor_copy(nullptr, length, text, 4, "1"), -1);
  EXPECT_EQ(sip_crypto_c1_encrypt_copy(text, length, nullptr, 4, "ab"), -1);
  EXPECT_STREQ(text, "abcd");
}

}  // namespace
}  // namespace tvx::sipcrypto::testing
