#pragma once
// A private PulseAudio server with one null sink, so that the program under test has a real
// sound device (reached through ALSA's pulse plugin); and a recorder of what the program
// plays into that sink, read from the sink's monitor at 8 kHz.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/peers/child_process.h"

namespace tvx::desktop {

std::string pulseaudio_path();  // empty when it is missing
std::string parec_path();

class SoundServer {
 public:
  // Starts the server with its socket, home and runtime folder in `dir`; false when it
  // does not come up.
  bool start(const std::filesystem::path& dir);
  // The value of PULSE_SERVER for its clients.
  const std::string& address() const { return address_; }
  static constexpr char kSinkName[] = "tvxsink";

 private:
  tvx::peers::ChildProcess process_;
  std::string address_;
};

class SinkRecorder {
 public:
  // Starts recording the sink's monitor into `file` (16-bit mono at 8 kHz, no header).
  bool start(const SoundServer& server, const std::filesystem::path& file);
  // Everything recorded so far.
  std::vector<int16_t> samples() const;

 private:
  tvx::peers::ChildProcess process_;
  std::filesystem::path file_;
};

// True when the last `window` samples carry a tone of `frequency` that stands out: in most
// of their 100-ms stretches, its amplitude is at least `min_amplitude` and at least half of
// the stretch's whole signal (the RMS amplitude times the square root of 2).
bool tone_stands_out(const std::vector<int16_t>& samples, double frequency, size_t window, double min_amplitude);

}  // namespace tvx::desktop
