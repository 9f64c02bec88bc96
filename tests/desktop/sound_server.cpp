/*
 * Runs a private PulseAudio server for one test, records what is played into its null sink, and
 * judges whether a tone stands out in that recording. start waits for the server's socket file to
 * appear, since clients can connect only after that. The recorder runs parec on the sink's monitor
 * at 8 kHz mono into a raw file, and samples rereads that file from the start on each call.
 * tone_stands_out splits the latest samples into 800-sample stretches and counts those where the
 * tone is strong, both on its own and against the whole signal.
 */
#include "tests/desktop/sound_server.h"

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <span>
#include <thread>

#include "tests/media_core/goertzel.h"

namespace tvx::desktop {
namespace {

std::string executable_or_empty(const char* path) {
  // A path that is null, empty or not executable yields an empty string, which callers take as the
  // tool being missing.
  if (path == nullptr || *path == '\0') return {};
  return ::access(path, X_OK) == 0 ? std::string(path) : std::string();
}

constexpr size_t kStretch = 800;  // 100 ms at 8 kHz

}  // namespace

std::string pulseaudio_path() { return executable_or_empty(TVX_PULSEAUDIO); }
std::string parec_path() { return executable_or_empty(TVX_PAREC); }

bool SoundServer::start(const std::filesystem::path& dir) {
  const std::string socket = (dir / "pulse.sock").string();
  tvx::peers::ChildOptions options;
  options.env["HOME"] = dir.string();
  options.env["XDG_RUNTIME_DIR"] = dir.string();
  // -n skips the default configuration, so only the two modules given here load. Anonymous auth
  // lets clients connect without a cookie. An exit idle time of -1 keeps the server up while no
  // client is connected.
  const std::vector<std::string> argv{pulseaudio_path(), "-n", "--daemonize=no", "--exit-idle-time=-1",
                                      "--use-pid-file=no", "--log-target=stderr",
                                      "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket,
                                      "-L", std::string("module-null-sink sink_name=") + kSinkName + " rate=48000 channels=2"};
  if (!process_.start(argv, options)) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The socket appears only once the native protocol module listens. Giving up as soon as the
  // process has ended avoids waiting the full 20 s after a crash.
  while (!std::filesystem::exists(socket)) {
    if (std::chrono::steady_clock::now() > deadline || !process_.running()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // address_ is set only on success, so it stays empty after a failed start.
  address_ = "unix:" + socket;
  return true;
}

bool SinkRecorder::start(const SoundServer& server, const std::filesystem::path& file) {
  file_ = file;
  tvx::peers::ChildOptions options;
  options.env["PULSE_SERVER"] = server.address();
  // parec writes raw samples to its standard output; the shell hands that to the file and
  // then becomes parec, so that stopping this child stops the recorder.
  const std::string command = "exec '" + parec_path() + "' --raw --device=" + SoundServer::kSinkName +
                              ".monitor --rate=8000 --channels=1 --format=s16le > '" + file.string() + "'";
  return process_.start({"/bin/sh", "-c", command}, options);
}

std::vector<int16_t> SinkRecorder::samples() const {
  std::ifstream in(file_, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> result(bytes.size() / 2);
  for (size_t i = 0; i < result.size(); ++i) {
    // Each sample is a little-endian pair of bytes, as s16le writes them. An odd trailing byte
    // from a write still in progress is dropped by the division above.
    result[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  }
  return result;
}

bool tone_stands_out(const std::vector<int16_t>& samples, double frequency, size_t window, double min_amplitude) {
  // Too few samples, or a window shorter than one stretch, gives false.
  if (samples.size() < window || window < kStretch) return false;
  size_t stretches = 0, with_tone = 0;
  // Starts at the window's first sample; e.g. a window of 8000 gives ten stretches of 800. With a
  // window of 8500, the last 500 samples fit no whole stretch and are not looked at.
  for (size_t at = samples.size() - window; at + kStretch <= samples.size(); at += kStretch) {
    const std::span<const int16_t> stretch(samples.data() + at, kStretch);
    double energy = 0;
    for (int16_t sample : stretch) energy += static_cast<double>(sample) * sample;
    // RMS times the square root of 2 is the peak of a pure sine with that energy; e.g. a sine of
    // amplitude 1000 gives about 1000 here.
    const double whole = std::sqrt(2.0 * energy / kStretch);
    const double tone = tvx::media::test::tone_amplitude(stretch, frequency);
    ++stretches;
    // Noise or other sounds raise the whole signal without raising the tone, so a stretch counts
    // only when the tone is at least half of the whole.
    if (tone >= min_amplitude && tone >= whole / 2) ++with_tone;
  }
  // At least three quarters of the stretches must carry the tone: with 10 stretches, 8 pass (32 >=
  // 30) and 7 do not (28 < 30).
  return with_tone * 4 >= stretches * 3;
}

}  // namespace tvx::desktop
