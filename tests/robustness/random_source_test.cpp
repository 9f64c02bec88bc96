// Tags, branches and Call-IDs are drawn from the kernel's secure source, enough of it for
// 64 bits or more each. getrandom is wrapped here so the test sees the bytes the stack got.
#include <gtest/gtest.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "stack/base/secure_random.h"
#include "stack/media/codec_g711.h"
#include "stack/media/stream.h"
#include "stack/media/transport_udp.h"
#include "stack/sip/sip_endpoint.h"
#include "tests/sip/sip_test_support.h"

namespace {

std::mutex& record_mutex() {
  static std::mutex mutex;
  return mutex;
}
bool recording = false;
std::vector<unsigned char> recorded;

}  // namespace

// Takes the place of the C library's getrandom in this program: the same system call, and
// a copy of what it gave while a test records.
extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned int flags) {
  const long got = syscall(SYS_getrandom, buffer, length, flags);
  if (got > 0) {
    std::lock_guard lock(record_mutex());
    if (recording) {
      const auto* bytes = static_cast<const unsigned char*>(buffer);
      recorded.insert(recorded.end(), bytes, bytes + got);
    }
  }
  return got;
}

namespace tvx::robustness {
namespace {

using namespace std::chrono_literals;

// What the stack should have made of the bytes: each byte below 252 picks one of 36
// characters, the others are drawn again.
std::string token_from(const std::vector<unsigned char>& bytes, size_t length) {
  static constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string token;
  for (unsigned char byte : bytes) {
    if (token.size() == length) break;
    if (byte < 252) token.push_back(kAlphabet[byte % 36]);
  }
  return token;
}

std::string drawn_while_recording(const std::function<std::string()>& make, std::vector<unsigned char>* bytes) {
  {
    std::lock_guard lock(record_mutex());
    recorded.clear();
    recording = true;
  }
  std::string value = make();
  std::lock_guard lock(record_mutex());
  recording = false;
  *bytes = recorded;
  return value;
}

struct IdentifierCase {
  const char* name;
  std::string prefix;
  std::function<std::string(sip::Endpoint&)> make;
};

TEST(RandomSource, IdentifiersComeFromGetrandomWithAtLeast64Bits) {
  sip::Endpoint endpoint;
  const std::vector<IdentifierCase> cases = {
      {"tag (also the cnonce)", "", [](sip::Endpoint& e) { return e.new_tag(); }},
      {"branch", "z9hG4bK", [](sip::Endpoint& e) { return e.new_branch(); }},
      {"Call-ID", "", [](sip::Endpoint& e) { return e.new_call_id(); }},
  };
  for (const IdentifierCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::set<std::string> seen;
    for (int round = 0; round < 50; ++round) {
      std::vector<unsigned char> bytes;
      const std::string value = drawn_while_recording([&] { return c.make(endpoint); }, &bytes);
      ASSERT_EQ(value.rfind(c.prefix, 0), 0u) << value;
      const std::string token = value.substr(c.prefix.size());
      EXPECT_GE(static_cast<double>(token.size()) * std::log2(36.0), 64.0) << value;
      EXPECT_EQ(token, token_from(bytes, token.size())) << "not made of what getrandom gave";
      EXPECT_TRUE(seen.insert(token).second) << "repeated: " << value;
    }
  }
}

TEST(RandomSource, NumbersComeFromGetrandom) {
  std::vector<unsigned char> bytes;
  uint32_t value32 = 0;
  drawn_while_recording([&] { value32 = base::secure_random_u32(); return std::string(); }, &bytes);
  ASSERT_EQ(bytes.size(), sizeof value32);
  EXPECT_EQ(std::memcmp(bytes.data(), &value32, sizeof value32), 0);
  uint64_t value64 = 0;
  drawn_while_recording([&] { value64 = base::secure_random_u64(); return std::string(); }, &bytes);
  ASSERT_EQ(bytes.size(), sizeof value64);
  EXPECT_EQ(std::memcmp(bytes.data(), &value64, sizeof value64), 0);
}

// The SSRC a stream sends with is one of the values getrandom gave while it was made (an
// SSRC has 32 bits: that is all RTP gives it).
TEST(RandomSource, StreamSsrcComesFromGetrandom) {
  sip::testing::RawPeer far;
  media::UdpSocket rtp_socket;
  media::UdpSocket rtcp_socket;
  ASSERT_EQ(media::UdpSocket::bind_any(0, &rtp_socket), 0);
  ASSERT_EQ(media::UdpSocket::bind_any(0, &rtcp_socket), 0);
  const media::MediaTransport transport(std::move(rtp_socket), std::move(rtcp_socket), 0);
  media::StreamConfig config;
  config.name = "ssrc-stream";
  config.codec = media::pcmu_codec_desc();
  config.params.remote_addr = "127.0.0.1";
  config.params.remote_rtp_port = far.port();
  config.params.encoding = "PCMU";
  config.params.tx_pt = 0;
  config.params.rx_pt = 0;
  config.params.direction = media::Direction::SendRecv;
  std::shared_ptr<media::Stream> stream;
  std::vector<unsigned char> bytes;
  drawn_while_recording([&] { EXPECT_EQ(media::Stream::create(config, transport, &stream), 0); return std::string(); },
                        &bytes);
  ASSERT_TRUE(stream);
  const std::vector<int16_t> frame(config.codec.samples_per_frame, 1000);
  stream->put_frame(frame);
  auto packet = far.receive(5s);
  ASSERT_TRUE(packet);
  ASSERT_GE(packet->bytes.size(), 12u);
  const auto* header = reinterpret_cast<const unsigned char*>(packet->bytes.data());
  const uint32_t ssrc = static_cast<uint32_t>(header[8]) << 24 | static_cast<uint32_t>(header[9]) << 16 |
                        static_cast<uint32_t>(header[10]) << 8 | header[11];
  bool drawn = false;
  for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    drawn = drawn || value == ssrc;
  }
  EXPECT_TRUE(drawn) << "SSRC " << ssrc << " is none of the " << bytes.size() / 4 << " values getrandom gave";
}

}  // namespace
}  // namespace tvx::robustness
