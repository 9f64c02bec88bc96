/*
 * Turns a RIFF/WAVE byte image into mono 16-bit samples at the bridge's clock rate. decode_wav
 * walks the chunks after the 12-byte RIFF header until it reaches a data chunk, taking channels,
 * rate and sample size from the "fmt " chunk on the way. It then checks those against the limits,
 * averages each frame's channels into one sample and runs a Resampler when the file's rate is not
 * the bridge rate. load_wav_file reads a whole file of at most kMaxFileBytes into memory and hands
 * the bytes to decode_wav.
 */
#include "stack/media/wav_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/stat.h>

#include "stack/media/port.h"
#include "stack/media/resampler.h"

namespace tvx::media {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr unsigned kMaxChannels = 8;
constexpr unsigned kMaxSampleRate = 192000;
// A ring or prompt file is small; this keeps a wrong path from filling the memory.
constexpr long kMaxFileBytes = 64L * 1024 * 1024;

// Little-endian, as every RIFF field is: the bytes 0x34, 0x12 give 0x1234.
uint16_t read_u16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
uint32_t read_u32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
// Compares exactly four bytes; callers make sure at + 4 lies inside b.
bool tag_is(std::span<const uint8_t> b, size_t at, const char* tag) { return std::memcmp(b.data() + at, tag, 4) == 0; }

// Lets the unique_ptr in load_wav_file close the file on every return path, the error returns
// included.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

status_t decode_wav(std::span<const uint8_t> bytes, std::vector<int16_t>* samples_8k, WavFormat* format) {
  if (!samples_8k) return base::kErrInvalidArg;
  // Twelve bytes are the least that holds "RIFF", the 32-bit RIFF size and "WAVE"; the RIFF size
  // itself is never checked.
  if (bytes.size() < 12 || !tag_is(bytes, 0, "RIFF") || !tag_is(bytes, 8, "WAVE")) return base::kMediaErrWavInvalid;

  WavFormat fmt;
  bool have_format = false;
  std::span<const uint8_t> data;
  bool have_data = false;
  size_t at = 12;
  // Stops at the first data chunk, so a "fmt " chunk placed after the data is never seen and the
  // file is rejected as invalid.
  while (at + 8 <= bytes.size() && !have_data) {
    const uint32_t chunk_size = read_u32(bytes, at + 4);
    const size_t body = at + 8;
    // A chunk that claims more bytes than remain is clamped to what the buffer holds; the next
    // offset still uses the claimed size, which ends the loop.
    const size_t available = std::min<size_t>(chunk_size, bytes.size() - body);
    if (tag_is(bytes, at, "fmt ")) {
      // Sixteen bytes is the PCM format body; bits per sample sits at offset 14 of it.
      if (available < 16) return base::kMediaErrWavInvalid;
      if (read_u16(bytes, body) != kFormatPcm) return base::kMediaErrWavUnsupported;
      fmt.channels = read_u16(bytes, body + 2);
      fmt.sample_rate = read_u32(bytes, body + 4);
      fmt.bits_per_sample = read_u16(bytes, body + 14);
      have_format = true;
    } else if (tag_is(bytes, at, "data")) {
      // A data chunk cut short by the file's end still plays what it holds.
      data = bytes.subspan(body, available);
      have_data = true;
    }
    // Chunks are padded to an even length.
    at = body + static_cast<size_t>(chunk_size) + (chunk_size & 1u);
  }
  if (!have_format || !have_data) return base::kMediaErrWavInvalid;
  if (fmt.channels == 0 || fmt.sample_rate == 0) return base::kMediaErrWavInvalid;
  // Only 16-bit samples are decoded; the channel and rate caps bound the per-frame loop and the
  // resampler setup.
  if (fmt.bits_per_sample != 16 || fmt.channels > kMaxChannels || fmt.sample_rate > kMaxSampleRate) {
    return base::kMediaErrWavUnsupported;
  }

  const size_t frame_bytes = 2u * fmt.channels;
  // Trailing bytes that do not make a whole frame are dropped: 10 bytes of stereo are 2 frames of
  // 4 bytes with 2 bytes left over.
  const size_t frames = data.size() / frame_bytes;
  if (frames == 0) return base::kMediaErrWavInvalid;
  std::vector<int16_t> mono(frames);
  for (size_t i = 0; i < frames; ++i) {
    int32_t sum = 0;
    // Up to eight int16 values fit in the int32 sum; the division truncates toward zero, so stereo
    // 1000 and -3 give 997 / 2 = 498.
    for (size_t c = 0; c < fmt.channels; ++c) sum += static_cast<int16_t>(read_u16(data, i * frame_bytes + 2 * c));
    mono[i] = static_cast<int16_t>(sum / static_cast<int32_t>(fmt.channels));
  }

  if (fmt.sample_rate == kBridgeClockRate) {
    *samples_8k = std::move(mono);
  } else {
    Resampler resampler(fmt.sample_rate, kBridgeClockRate);
    if (!resampler.valid()) return base::kMediaErrWavUnsupported;
    // The length the converted audio should have: 44100 frames at 44100 Hz give one second at the
    // bridge rate.
    const size_t expected = mono.size() * kBridgeClockRate / fmt.sample_rate;
    mono.resize(mono.size() + resampler.input_latency(), 0);  // flushes the filter's tail
    std::vector<int16_t> converted(resampler.max_output(mono.size()));
    // Cutting to expected drops what the zero padding adds past the real audio.
    converted.resize(std::min(resampler.process(mono, converted), expected));
    if (converted.empty()) return base::kMediaErrWavInvalid;
    *samples_8k = std::move(converted);
  }
  // format is written only on success, and only when the caller asked for it.
  if (format) *format = fmt;
  return base::kSuccess;
}

// Reads the whole file into one buffer before decoding, so decode_wav always sees the complete
// byte image.
status_t load_wav_file(const std::string& path, std::vector<int16_t>* samples_8k, WavFormat* format) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return base::status_from_errno(errno);
  struct stat info {};
  if (::fstat(::fileno(file.get()), &info) != 0) return base::status_from_errno(errno);
  // A directory can be opened for reading, so it is rejected here by its mode rather than by a
  // failed read later.
  if (S_ISDIR(info.st_mode)) return base::status_from_errno(EISDIR);
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return base::status_from_errno(errno);
  const long size = std::ftell(file.get());
  if (size < 0) return base::status_from_errno(errno);
  // Checked before any allocation, so an oversized file costs no memory.
  if (size > kMaxFileBytes) return base::kErrTooBig;
  std::rewind(file.get());
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // A short read is reported as an invalid file, not as an errno; an empty file skips the read and
  // fails in decode_wav's 12-byte check.
  if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    return base::kMediaErrWavInvalid;
  }
  return decode_wav(bytes, samples_8k, format);
}

}  // namespace tvx::media
