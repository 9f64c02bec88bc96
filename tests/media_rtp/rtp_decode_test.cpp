// RTP decoding with the block rules of payload type 104, and the block reader's frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/red_codec.h"
#include "media/red_reader.h"
#include "stack/base/log.h"
#include "stack/base/status.h"
#include "stack/media/codec_g729.h"

namespace tvx::red {
namespace {

using Bytes = std::vector<uint8_t>;

// A datagram: fixed header with version, CSRC list, optional extension, then body bytes.
struct Datagram {
  // RTP version, written into the top two bits of the first byte; the cases use 1 and 3 to reach
  // the version check.
  uint8_t version = 2;
  uint8_t pt = 104;
  uint32_t ts = 16000;
  // CSRC count, written into the low four bits of the first byte, so values up to 15 fit; each
  // entry adds four bytes.
  unsigned csrc_count = 0;
  // Extension length in 32-bit words; only its low byte is written into the extension header.
  int extension_words = -1;  // -1: no extension
  Bytes body;
  // When nonzero, the built datagram is resized to this many bytes, cutting off data that the
  // header still announces.
  size_t truncate_to = 0;  // 0: keep the whole datagram

  // Lays out the fixed 12-byte header with sequence 0x1234 and SSRC 0x01020304, then the CSRCs,
  // the extension and the body, in wire order.
  Bytes build() const {
    // With the defaults the first byte is 2 << 6 = 0x80; an extension adds 0x10 and the CSRC count
    // fills the low nibble.
    Bytes d = {static_cast<uint8_t>(version << 6 | (extension_words >= 0 ? 0x10 : 0) | csrc_count),
               pt,
               0x12,
               0x34,
               static_cast<uint8_t>(ts >> 24),
               static_cast<uint8_t>(ts >> 16),
               static_cast<uint8_t>(ts >> 8),
               static_cast<uint8_t>(ts),
               1,
               2,
               3,
               4};
    // Each CSRC takes four bytes, filled with 0xC0, 0xC1 and so on rather than zeros.
    for (unsigned i = 0; i < csrc_count * 4; ++i) d.push_back(static_cast<uint8_t>(0xC0 + i));
    if (extension_words >= 0) {
      // Extension header: two profile bytes, then the length in words as a 16-bit big-endian value
      // whose high byte is always zero here.
      d.insert(d.end(), {0xBE, 0xDE, 0, static_cast<uint8_t>(extension_words)});
      for (int i = 0; i < extension_words * 4; ++i) d.push_back(0xEE);
    }
    d.insert(d.end(), body.begin(), body.end());
    if (truncate_to != 0) d.resize(truncate_to);
    return d;
  }
};

// A block header announcing offset and length, then the primary header byte.
Bytes block_header(unsigned ts_offset, unsigned length) {
  // The first byte 0x80 | 18 sets the follow bit with block type 18; the 14-bit offset and the
  // 10-bit length share the next three bytes, and the last byte 18 is the primary's header byte.
  // For offset 160 and length 20: 160 >> 6 = 2, (160 & 0x3F) << 2 = 0x80, length 0x14, which gives
  // 0x92 0x02 0x80 0x14 0x12.
  return {static_cast<uint8_t>(0x80 | 18), static_cast<uint8_t>(ts_offset >> 6),
          static_cast<uint8_t>((ts_offset & 0x3F) << 2 | (length >> 8)), static_cast<uint8_t>(length), 18};
}

Bytes cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One parameterised case: with a nonzero status only the status is checked; otherwise the
// payload's start and length and the block fields are checked too.
struct DecodeCase {
  std::string name;
  Datagram datagram;
  base::status_t status;
  size_t payload_offset = 0;  // from the datagram's start
  size_t payload_len = 0;
  // The offset is compared only for payload type 104; block_len is compared for every type and is
  // 0 when there is no block.
  unsigned ts_offset = 0;
  unsigned block_len = 0;
};

// Block and primary have different fill bytes, so a frame's first byte shows which part it came
// from.
const Bytes kBlock20(20, 0xB1);
const Bytes kPrimary20(20, 0xA1);

// In the last case the first block header 0x92 0x05 0x00 0x14 gives offset 0x05 << 6 = 320 and
// length 0x14 = 20. The next byte is taken as the primary's header byte, and 20 block bytes follow
// it. The primary therefore starts at 12 + 5 + 20 = 37, leaving 59 - 25 = 34 bytes.
std::vector<DecodeCase> decode_cases() {
  using base::kMediaErrRtpInvalidPacketLength;
  using base::kMediaErrRtpInvalidVersion;
  std::vector<DecodeCase> cases;
  // 12 header bytes, 5 block-header bytes and the 20-byte block put the primary at 37.
  cases.push_back({"RedPacket", {2, 104, 16000, 0, -1, cat(cat(block_header(160, 20), kBlock20), kPrimary20)},
                   0, 37, 20, 160, 20});
  cases.push_back({"PlainG729", {2, 18, 16000, 0, -1, kPrimary20}, 0, 12, 20, 0, 0});
  cases.push_back({"Version1", {1, 104, 16000, 0, -1, kPrimary20}, kMediaErrRtpInvalidVersion});
  cases.push_back({"Version3", {3, 0, 16000, 0, -1, kPrimary20}, kMediaErrRtpInvalidVersion});
  // Three CSRCs add 12 bytes, so the payload starts at 24.
  cases.push_back({"CsrcList", {2, 18, 16000, 3, -1, kPrimary20}, 0, 24, 20, 0, 0});
  // Fifteen CSRCs need 60 bytes, but the datagram is cut one byte short of them.
  cases.push_back({"CsrcListBeyondDatagram", {2, 18, 16000, 15, -1, {}, 12 + 59}, kMediaErrRtpInvalidPacketLength});
  // A bare header is valid: the payload is empty and starts just past it.
  cases.push_back({"HeaderOnly", {2, 0, 16000, 0, -1, {}}, 0, 12, 0, 0, 0});
  // Extension header 4 bytes plus 2 words of 4 bytes: 12 + 4 + 8 = 24.
  cases.push_back({"Extension", {2, 0, 16000, 0, 2, kPrimary20}, 0, 24, 20, 0, 0});
  // Two CSRCs (8), then an extension header and one word (8): 12 + 8 + 8 = 28.
  cases.push_back({"ExtensionWithCsrc", {2, 0, 16000, 2, 1, kPrimary20}, 0, 28, 20, 0, 0});
  // Nine extension words need 36 bytes after the extension header; only 35 are kept.
  cases.push_back({"ExtensionBeyondDatagram", {2, 0, 16000, 0, 9, {}, 12 + 4 + 35}, kMediaErrRtpInvalidPacketLength});
  // One CSRC (4), a one-word extension (8), then 25 bytes of block header and block before the
  // primary.
  cases.push_back({"RedWithExtensionAndCsrc",
                   {2, 104, 16000, 1, 1, cat(cat(block_header(160, 20), kBlock20), kPrimary20)},
                   0, 12 + 4 + 8 + 25, 20, 160, 20});
  // A zero-length block still has its 5-byte header, so the primary starts at 17 and the offset is
  // still reported.
  cases.push_back({"RedBlockLengthZero", {2, 104, 16000, 0, -1, cat(block_header(160, 0), kPrimary20)}, 0, 17, 20,
                   160, 0});
  cases.push_back({"RedOffset320", {2, 104, 16000, 0, -1, cat(cat(block_header(320, 20), kBlock20), kPrimary20)},
                   0, 37, 20, 320, 20});
  // Both fields at their widest: 14 bits give offset 16383 and 10 bits give length 1023; the block
  // fills the rest, so the primary is empty.
  cases.push_back({"RedLargestFields",
                   {2, 104, 16000, 0, -1, cat(block_header(16383, 1023), Bytes(1023, 0x77))},
                   0, 12 + 5 + 1023, 0, 16383, 1023});
  cases.push_back({"RedEmptyPrimary", {2, 104, 16000, 0, -1, cat(block_header(160, 20), kBlock20)}, 0, 37, 0, 160,
                   20});
  // Four bytes of a block header, without the primary's header byte, are not enough.
  cases.push_back({"RedTooShortForHeader", {2, 104, 16000, 0, -1, {0x92, 0x02, 0x80, 0x14}},
                   kMediaErrRtpInvalidPacketLength});
  cases.push_back({"RedBlockBeyondDatagram", {2, 104, 16000, 0, -1, cat(block_header(160, 20), Bytes(19, 0))},
                   kMediaErrRtpInvalidPacketLength});
  // The extension uses up the whole datagram, leaving no byte for the block header.
  cases.push_back({"RedHeaderBeyondExtension", {2, 104, 16000, 0, 1, {}}, kMediaErrRtpInvalidPacketLength});
  // Two RFC 2198 blocks are read as one: the primary is taken to start behind the first.
  cases.push_back({"RedTwoBlocksReadAsOne",
                   {2, 104, 16000, 0, -1,
                    cat(cat(Bytes{0x92, 0x05, 0x00, 0x14, 0x92, 0x02, 0x80, 0x0A, 0x12}, Bytes(30, 0x33)),
                        kPrimary20)},
                   0, 12 + 5 + 20, 34, 320, 20});
  return cases;
}

class RtpDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(RtpDecodeTest, FindsThePayloadAndTheBlock) {
  const DecodeCase& c = GetParam();
  const Bytes datagram = c.datagram.build();
  media::RtpDecoded out;
  // ASSERT stops here on a wrong status, so the fields of an unfilled result are never read.
  ASSERT_EQ(decode_rtp(datagram, &out), c.status);
  if (c.status != 0) return;
  // The payload pointer points into the given datagram, so its distance from data() is the offset.
  EXPECT_EQ(out.payload - datagram.data(), static_cast<std::ptrdiff_t>(c.payload_offset));
  EXPECT_EQ(out.payload_len, c.payload_len);
  EXPECT_EQ(out.red_block_len, c.block_len);
  if (c.datagram.pt == 104) {
    EXPECT_EQ(out.red_ts_offset, c.ts_offset);
  }
  EXPECT_EQ(out.header.pt, c.datagram.pt);
  EXPECT_EQ(out.header.ts, c.datagram.ts);
  // Sequence and SSRC come from the fixed bytes that build() writes.
  EXPECT_EQ(out.header.seq, 0x1234);
  EXPECT_EQ(out.header.ssrc, 0x01020304u);
}

// Each instance is named after its case, so case names must be unique and valid test-name
// characters.
INSTANTIATE_TEST_SUITE_P(Cases, RtpDecodeTest, ::testing::ValuesIn(decode_cases()),
                         [](const auto& param_info) { return param_info.param.name; });

TEST(RtpDecodeShort, EveryTruncationFailsCleanly) {
  // No prefix of a valid packet reads outside itself; those cut inside the header or the
  // block fail with the length status.
  Datagram d{2, 104, 16000, 2, 1, cat(cat(block_header(160, 20), kBlock20), kPrimary20)};
  const Bytes full = d.build();
  // 2 CSRCs (8), extension header and one word (8), block header and block (25): the primary
  // starts at 53, and the full datagram is 73 bytes.
  const size_t payload_at = 12 + 8 + 8 + 25;
  // Every prefix from 1 byte to one byte short of the whole is tried; n = 53 gives an empty
  // primary and n = 72 gives one of 19 bytes.
  for (size_t n = 1; n < full.size(); ++n) {
    const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
    media::RtpDecoded out;
    const base::status_t status = decode_rtp(cut, &out);
    if (n < payload_at) {
      EXPECT_EQ(status, base::kMediaErrRtpInvalidPacketLength) << n;
    } else {
      EXPECT_EQ(status, 0) << n;
      EXPECT_EQ(out.payload_len, n - payload_at);
    }
  }
}

// The block reader: frames of the primary payload first, then the block's.
class BlockReaderTest : public ::testing::Test {
 protected:
  // The frames point into the datagram, which the fixture keeps.
  media::RxFrameList read(Bytes datagram, base::status_t* status = nullptr) {
    // The frames point into datagram_, so it must outlive the returned list; the next read()
    // replaces it.
    datagram_ = std::move(datagram);
    media::RtpDecoded packet;
    EXPECT_EQ(decode_rtp(datagram_, &packet), 0);
    media::RxFrameList list;
    // Primary frames are split first, stamped from the packet timestamp, at most
    // kMaxFramesPerSplit of them.
    base::status_t s = media::codec_split(codec_, {packet.payload, packet.payload_len}, packet.header.ts,
                                          list.frames.data(), media::kMaxFramesPerSplit, &list.count);
    // red_read_block appends the block's frames after the primary ones and returns the status to
    // report, starting from the primary split's status.
    s = red_read_block("stream0", codec_, packet, list, s);
    if (status) *status = s;
    return list;
  }
  // The tests below show this codec's frames as 10 bytes each, stamped 80 apart.
  const media::CodecDesc codec_ = red_codec_desc();
  Bytes datagram_;
};

TEST_F(BlockReaderTest, BlockFramesFollowPrimaryFramesStampedBeforeThem) {
  Bytes block(kBlock20);
  // Changes the block's second frame, so its first byte tells it apart from the first.
  block[10] = 0xB2;
  const media::RxFrameList list = read(Datagram{2, 104, 16000, 0, -1, cat(cat(block_header(160, 20), block), kPrimary20)}.build());
  // Two 10-byte frames from the 20-byte primary, then two from the block.
  ASSERT_EQ(list.count, 4u);
  EXPECT_EQ(list.frames[0].timestamp, 16000u);
  EXPECT_EQ(list.frames[1].timestamp, 16080u);
  // Block frames start at 16000 - 160 = 15840, the announced offset before the packet timestamp.
  EXPECT_EQ(list.frames[2].timestamp, 15840u);
  EXPECT_EQ(list.frames[3].timestamp, 15920u);
  EXPECT_EQ(list.frames[0].buf[0], 0xA1);
  EXPECT_EQ(list.frames[2].buf[0], 0xB1);
  EXPECT_EQ(list.frames[3].buf[0], 0xB2);
  for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(list.frames[i].size, 10u);
}

TEST_F(BlockReaderTest, Offset320StampsTheBlockTwoPacketsBack) {
  const media::RxFrameList list = read(Datagram{2, 104, 16000, 0, -1, cat(cat(block_header(320, 20), kBlock20), kPrimary20)}.build());
  ASSERT_EQ(list.count, 4u);
  // 16000 - 320 = 15680, and the next frame is 80 later at 15760.
  EXPECT_EQ(list.frames[2].timestamp, 16000u - 320);
  EXPECT_EQ(list.frames[3].timestamp, 16000u - 240);
}

TEST_F(BlockReaderTest, BlockLengthZeroGivesNoBlockFrames) {
  const media::RxFrameList list = read(Datagram{2, 104, 16000, 0, -1, cat(block_header(160, 0), kPrimary20)}.build());
  EXPECT_EQ(list.count, 2u);
}

TEST_F(BlockReaderTest, ShortBlockRestBecomesAShortFrame) {
  // The 15 block bytes split into 10 and 5.
  const media::RxFrameList list = read(Datagram{2, 104, 16000, 0, -1, cat(cat(block_header(160, 15), Bytes(15, 1)), kPrimary20)}.build());
  ASSERT_EQ(list.count, 4u);
  EXPECT_EQ(list.frames[2].size, 10u);
  EXPECT_EQ(list.frames[3].size, 5u);
}

TEST_F(BlockReaderTest, AtMostSixteenPlusSixteenFrames) {
  // 1023-byte block and 300-byte primary: each split is cut at 16 frames.
  const media::RxFrameList list = read(Datagram{2, 104, 16000, 0, -1, cat(cat(block_header(160, 1023), Bytes(1023, 1)), Bytes(300, 2))}.build());
  // A 1023-byte block would give 103 frames and a 300-byte primary 30; only 16 of each are kept.
  EXPECT_EQ(list.count, 32u);
  // Index 15 is the last primary frame and 16 the first block frame.
  EXPECT_EQ(list.frames[15].buf[0], 2);
  EXPECT_EQ(list.frames[16].buf[0], 1);
  EXPECT_EQ(list.frames[16].timestamp, 16000u - 160);
}

TEST_F(BlockReaderTest, BlockBeforeTimeZeroIsLeftOut) {
  // Packet timestamp 80 minus offset 160 lies before zero, so the block is not read.
  const media::RxFrameList list = read(Datagram{2, 104, 80, 0, -1, cat(cat(block_header(160, 20), kBlock20), kPrimary20)}.build());
  EXPECT_EQ(list.count, 2u);
}

TEST_F(BlockReaderTest, BlockBeforeTimeZeroKeepsThePrimarySplitStatus) {
  const Bytes datagram = Datagram{2, 104, 80, 0, -1, cat(cat(block_header(160, 20), kBlock20), kPrimary20)}.build();
  media::RtpDecoded packet;
  ASSERT_EQ(decode_rtp(datagram, &packet), 0);
  media::RxFrameList list;
  // With the block skipped, the status passed in comes back unchanged and no frame is added.
  EXPECT_EQ(red_read_block("stream0", codec_, packet, list, base::kErrInvalidArg), base::kErrInvalidArg);
  EXPECT_EQ(list.count, 0u);
}

TEST_F(BlockReaderTest, BlockThatCannotBeSplitIsLoggedAndAddsNoFrames) {
  std::vector<std::string> lines;
  base::log::set_level(4);
  // Level 4 lets the error line through; the sink joins level, sender and text with spaces.
  base::log::set_sink([&](int level, std::string_view sender, std::string_view text) {
    lines.push_back(std::to_string(level) + " " + std::string(sender) + " " + std::string(text));
  });
  const Bytes datagram = Datagram{2, 104, 16000, 0, -1, cat(cat(block_header(160, 20), kBlock20), kPrimary20)}.build();
  media::RtpDecoded packet;
  ASSERT_EQ(decode_rtp(datagram, &packet), 0);
  media::RxFrameList list;
  list.count = 2;  // the primary frames, already split
  media::CodecDesc unsplittable = codec_;
  // A frame size of 0 makes the block split fail with an invalid-argument status.
  unsplittable.frame_bytes = 0;
  EXPECT_EQ(red_read_block("stream3", unsplittable, packet, list, base::kSuccess), base::kErrInvalidArg);
  // The sink captures lines by reference, so it is removed before lines goes out of scope.
  base::log::set_sink({});
  EXPECT_EQ(list.count, 2u);
  EXPECT_EQ(lines, (std::vector<std::string>{"4 stream3 Codec parse() error: Invalid argument (PJ_EINVAL) [err:70004]"}));
}

TEST_F(BlockReaderTest, OtherPayloadTypesHaveNoBlock) {
  // A packet of payload type 18 that happens to start with block-like bytes is all payload.
  const media::RxFrameList list = read(Datagram{2, 18, 16000, 0, -1, cat(cat(block_header(160, 20), kBlock20), kPrimary20)}.build());
  EXPECT_EQ(list.count, 5u);  // 45 bytes: four frames of 10 and one of 5
  // The first payload byte is the would-be block header byte 0x92.
  EXPECT_EQ(list.frames[0].buf[0], 0x92);
}

}  // namespace
}  // namespace tvx::red
