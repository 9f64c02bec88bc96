// Enciphering into and deciphering from the wire form, in place and by copy.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sipcrypto/cipher_c0.h"
#include "tests/sipcrypto/crypto_fixture.h"
#include "tests/sipcrypto/sample_message.h"

namespace tvx::sipcrypto::testing {
namespace {

// 32 characters, the longest c1 key the loader accepts. Its halves give a 16-byte block.
const std::string kC1Key32 = "0123456789abcdefFEDCBA9876543210";
// Index 258 (0x0102) puts nonzero values in two header bytes. Index 9 uses a five-character c1 key
// whose last character is ignored.
const std::string kConfig = "258 c0 1234\n7 c1 " + kC1Key32 + "\n9 c1 abcde\n";

class WireFormTest : public CryptoTest {
 protected:
  void SetUp() override {
    CryptoTest::SetUp();
    // Clears the set-up lines so each test sees only the log it produces itself.
    ASSERT_EQ(init_with(kConfig), 0);
    lines.clear();
  }

  // The text followed by room for the header and the NUL, as the transmit hook provides.
  static std::vector<char> send_buffer(const std::string& text) {
    // Each test passes the text length separately, so the buffer holds the text followed by room
    // for the 14-byte header and a NUL.
    std::vector<char> buffer(text.begin(), text.end());
    // The 0x7f filler shows which bytes the cipher writes and which it leaves alone.
    buffer.resize(text.size() + kHeaderLength + 1, '\x7f');
    return buffer;
  }
};

// The header is the 10-byte marker followed by the index as four bytes, most significant first.
// For example 258 = 1*256 + 2 gives 0,0,1,2. Six text bytes grow to 6 + 14 = 20, and a NUL is
// written at offset 20.
TEST_F(WireFormTest, HeaderCarriesMarkerAndIndexMostSignificantFirst) {
  const struct {
    int32_t index;
    std::vector<unsigned char> bytes;
  } cases[] = {{0, {0, 0, 0, 0}}, {258, {0, 0, 1, 2}}, {7, {0, 0, 0, 7}}};
  for (const auto& c : cases) {
    std::vector<char> buffer = send_buffer("INVITE");
    int32_t length = 6;
    ASSERT_EQ(sip_crypto_encrypt(nullptr, nullptr, buffer.data(), length, c.index), 0);
    EXPECT_EQ(length, 20);
    EXPECT_EQ(std::string(buffer.data(), 10), "tvx7q2m9k4");
    EXPECT_EQ(std::vector<unsigned char>(buffer.begin() + 10, buffer.begin() + 14), c.bytes);
    EXPECT_EQ(buffer[20], '\0');
    EXPECT_EQ(sip_crypto_has_marker(buffer.data()), 1);
  }
}

// The body starts right after the 14-byte header. For index 0 it must equal the text run through
// c0 with the default built-in key.
TEST_F(WireFormTest, BodyIsTheTextUnderTheEntrysCipher) {
  const std::string text = "REGISTER sip:192.168.1.1 SIP/2.0\r\n";
  std::vector<char> buffer = send_buffer(text);
  auto length = static_cast<int32_t>(text.size());
  ASSERT_EQ(sip_crypto_encrypt(nullptr, nullptr, buffer.data(), length, 0), 0);
  std::string expected = text;
  sip_crypto_c0_xor(expected.data(), static_cast<int32_t>(expected.size()), "a7c3e59");
  EXPECT_EQ(std::string(buffer.data() + 14, text.size()), expected);
}

// One parameter set: the table entry to encipher with and the size of the sample message.
struct RoundTrip {
  int32_t index;
  size_t size;
};

void PrintTo(const RoundTrip& trip, std::ostream* out) {
  *out << "index " << trip.index << ", " << trip.size << " bytes";
}

class WireRoundTripTest : public WireFormTest, public ::testing::WithParamInterface<RoundTrip> {};

// After encrypting, length grows by 14 and a NUL follows the wire form. Decrypting moves the text
// back to offset 0, restores the length and writes a NUL after it.
TEST_P(WireRoundTripTest, InPlaceRestoresTextAndLength) {
  const std::string text = sample_sip_message(GetParam().size);
  std::vector<char> buffer = send_buffer(text);
  auto length = static_cast<int32_t>(text.size());
  ASSERT_EQ(sip_crypto_encrypt(nullptr, nullptr, buffer.data(), length, GetParam().index), 0);
  ASSERT_EQ(length, static_cast<int32_t>(text.size()) + 14);
  EXPECT_EQ(buffer[static_cast<size_t>(length)], '\0');
  // Short texts can come through unchanged: 3 bytes form no c0 group, and 5 bytes are under the
  // 16-byte c1 block. Only longer texts are checked for change.
  if (text.size() >= 8) {
    EXPECT_NE(std::string(buffer.data() + 14, text.size()), text);
  }

  ASSERT_EQ(sip_crypto_has_marker(buffer.data()), 1);
  ASSERT_EQ(sip_crypto_decrypt(nullptr, nullptr, buffer.data(), length), 0);
  EXPECT_EQ(length, static_cast<int32_t>(text.size()));
  EXPECT_EQ(std::string(buffer.data(), text.size()), text);
  EXPECT_EQ(buffer[text.size()], '\0');
}

TEST_P(WireRoundTripTest, CopyRestoresTextAndLeavesSourceAlone) {
  const std::string text = sample_sip_message(GetParam().size);
  std::string source = text;
  auto length = static_cast<int32_t>(text.size());
  // Text size plus 15 is exactly the header, the body and the trailing NUL. The last byte shows
  // that the NUL lands at the end.
  std::vector<char> wire(text.size() + 15, '\x7f');
  // Starts at -1 so the check below proves the copy form sets the wire length itself.
  int32_t wire_length = -1;
  ASSERT_EQ(sip_crypto_encrypt(wire.data(), &wire_length, source.data(), length, GetParam().index), 0);
  EXPECT_EQ(source, text);
  EXPECT_EQ(length, static_cast<int32_t>(text.size()));
  ASSERT_EQ(wire_length, length + 14);
  EXPECT_EQ(wire.back(), '\0');

  // The copy and the in-place forms produce the same wire bytes.
  std::vector<char> in_place = send_buffer(text);
  int32_t in_place_length = length;
  ASSERT_EQ(sip_crypto_encrypt(nullptr, nullptr, in_place.data(), in_place_length, GetParam().index), 0);
  // Both buffers are text size + 15 bytes, so the whole vectors compare, filler and NUL included.
  EXPECT_EQ(in_place, wire);

  const std::vector<char> sent = wire;
  // One byte more than the text, for the NUL that the copy decrypt writes.
  std::vector<char> plain(text.size() + 1, '\x7f');
  int32_t plain_length = -1;
  ASSERT_EQ(sip_crypto_decrypt(plain.data(), &plain_length, wire.data(), wire_length), 0);
  EXPECT_EQ(plain_length, length);
  EXPECT_EQ(std::string(plain.data(), text.size()), text);
  EXPECT_EQ(plain.back(), '\0');
  // The copy decrypt reads the wire form without changing it or its length.
  EXPECT_EQ(wire, sent);
  EXPECT_EQ(wire_length, length + 14);
}

// Sizes 0, 3 and 5 cover an empty text and texts shorter than one cipher group or block. 1985
// covers many whole groups. Indexes 258, 7 and 9 cover a configured c0 key and both c1 keys.
INSTANTIATE_TEST_SUITE_P(Entries, WireRoundTripTest,
                         ::testing::Values(RoundTrip{0, 0}, RoundTrip{0, 3}, RoundTrip{0, 1985},
                                           RoundTrip{258, 613}, RoundTrip{7, 1985}, RoundTrip{7, 5},
                                           RoundTrip{9, 1000}),
                         [](const ::testing::TestParamInfo<RoundTrip>& trip) {
                           return "Index" + std::to_string(trip.param.index) + "Size" +
                                  std::to_string(trip.param.size);
                         });

// An empty text becomes the 14-byte header alone. Decrypting it gives length 0 with the NUL at
// offset 0.
TEST_F(WireFormTest, EmptyTextIsTheHeaderAlone) {
  std::vector<char> buffer(15, '\x7f');
  int32_t length = 0;
  ASSERT_EQ(sip_crypto_encrypt(nullptr, nullptr, buffer.data(), length, 0), 0);
  EXPECT_EQ(length, 14);
  EXPECT_EQ(buffer[14], '\0');
  ASSERT_EQ(sip_crypto_decrypt(nullptr, nullptr, buffer.data(), length), 0);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(buffer[0], '\0');
}

// Three bytes form no whole 4-byte c0 group, so the body stays as the plain text.
TEST_F(WireFormTest, ThreeBytesUnderC0KeepTheirBytes) {
  std::vector<char> buffer = send_buffer("ACK");
  int32_t length = 3;
  ASSERT_EQ(sip_crypto_encrypt(nullptr, nullptr, buffer.data(), length, 0), 0);
  EXPECT_EQ(std::string(buffer.data() + 14, 3), "ACK");
}

// A successful lookup logs the "get encryption" line before the index line, in both directions.
TEST_F(WireFormTest, LogsInOrder) {
  std::vector<char> buffer = send_buffer("OPTIONS");
  int32_t length = 7;
  ASSERT_EQ(sip_crypto_encrypt(nullptr, nullptr, buffer.data(), length, 0), 0);
  EXPECT_EQ(lines, (Log{"get encryption by security index 0", "security_index is 0"}));
  lines.clear();
  ASSERT_EQ(sip_crypto_decrypt(nullptr, nullptr, buffer.data(), length), 0);
  EXPECT_EQ(lines, (Log{"get encryption by security index 0", "decrypted security_index is 0"}));
}

// Index 77 has no row. The encrypt fails before it writes any header or log line, and the buffer
// and length stay as they were.
TEST_F(WireFormTest, UnknownIndexChangesNothing) {
  std::vector<char> buffer = send_buffer("BYE sip:1@h SIP/2.0");
  const std::vector<char> original = buffer;
  int32_t length = 19;
  EXPECT_EQ(sip_crypto_encrypt(nullptr, nullptr, buffer.data(), length, 77), -1);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(buffer, original);
  EXPECT_EQ(length, 19);

  // Builds by hand a header that carries index 77.
  std::memcpy(buffer.data(), "tvx7q2m9k4\0\0\0\x4d", 14);  // index 77
  const std::vector<char> marked = buffer;
  EXPECT_EQ(sip_crypto_decrypt(nullptr, nullptr, buffer.data(), length), -1);
  std::vector<char> destination(32, 'Z');
  int32_t destination_length = 5;
  EXPECT_EQ(sip_crypto_decrypt(destination.data(), &destination_length, buffer.data(), length), -1);
  // The decrypt logs the index it read before the lookup fails. The failed lookup itself logs
  // nothing, so the two calls give only these two lines.
  EXPECT_EQ(lines, (Log{"decrypted security_index is 77", "decrypted security_index is 77"}));
  EXPECT_EQ(buffer, marked);
  EXPECT_EQ(length, 19);
  EXPECT_EQ(destination, std::vector<char>(32, 'Z'));
  EXPECT_EQ(destination_length, 5);
}

// A marked text too short for a whole index: refused without reading or writing past it
// (each buffer has exactly the text's size, so the address sanitizer sees any overrun).
TEST_F(WireFormTest, MarkedTextShorterThanHeaderIsRefused) {
  // Sizes 0 to 13 are all shorter than the 14-byte header. From size 10 on, the text holds the
  // full marker but only part of the index.
  for (int32_t size = 0; size < 14; ++size) {
    const auto bytes = static_cast<size_t>(size);
    const auto text = std::make_unique<char[]>(bytes);  // a real allocation even when empty
    std::memcpy(text.get(), "tvx7q2m9k4\0\0\0", bytes);
    int32_t length = size;
    EXPECT_EQ(sip_crypto_decrypt(nullptr, nullptr, text.get(), length), -1);
    int32_t destination_length = 3;
    char destination[4] = "abc";
    EXPECT_EQ(sip_crypto_decrypt(destination, &destination_length, text.get(), length), -1);
    EXPECT_EQ(std::memcmp(text.get(), "tvx7q2m9k4\0\0\0", bytes), 0);
    EXPECT_EQ(length, size);
    EXPECT_STREQ(destination, "abc");
  }
  EXPECT_TRUE(lines.empty());
}

// Refused arguments: a null text, a destination with no pointer for its length, and a negative
// length. None of them writes or logs.
TEST_F(WireFormTest, BadArgumentsAreRefused) {
  std::vector<char> buffer = send_buffer("INFO");
  int32_t length = 4;
  EXPECT_EQ(sip_crypto_encrypt(nullptr, nullptr, nullptr, length, 0), -1);
  EXPECT_EQ(sip_crypto_decrypt(nullptr, nullptr, nullptr, length), -1);
  char destination[64] = {};
  EXPECT_EQ(sip_crypto_encrypt(destination, nullptr, buffer.data(), length, 0), -1);
  int32_t negative = -1;
  EXPECT_EQ(sip_crypto_encrypt(nullptr, nullptr, buffer.data(), negative, 0), -1);
  EXPECT_EQ(std::string(buffer.data(), 4), "INFO");
  EXPECT_EQ(length, 4);
  EXPECT_TRUE(lines.empty());
}

// Before sip_crypto_init the table has no row 0, so even index 0 is unknown.
TEST_F(CryptoTest, NothingIsEncipheredBeforeInitialisation) {
  std::vector<char> buffer(32, 'a');
  int32_t length = 8;
  EXPECT_EQ(sip_crypto_encrypt(nullptr, nullptr, buffer.data(), length, 0), -1);
  EXPECT_EQ(buffer, std::vector<char>(32, 'a'));
  EXPECT_EQ(length, 8);
}

// Each decrypt still succeeds, because index 0 exists on both sides. The peer using the default
// key simply gets different bytes back.
TEST_F(CryptoTest, PeersWithDifferentBuiltinKeysDoNotUnderstandEachOther) {
  setenv("TVX_CRYPTO_BUILTIN_KEY", "1234abcd", 1);
  init_with("");
  const std::string text = sample_sip_message(200);
  std::vector<char> buffer(text.begin(), text.end());
  buffer.resize(text.size() + 15);
  auto length = static_cast<int32_t>(text.size());
  ASSERT_EQ(sip_crypto_encrypt(nullptr, nullptr, buffer.data(), length, 0), 0);

  unsetenv("TVX_CRYPTO_BUILTIN_KEY");
  sip_crypto_reset_for_tests();
  init_with("");
  ASSERT_EQ(sip_crypto_decrypt(nullptr, nullptr, buffer.data(), length), 0);
  EXPECT_NE(std::string(buffer.data(), text.size()), text);
}

}  // namespace
}  // namespace tvx::sipcrypto::testing
