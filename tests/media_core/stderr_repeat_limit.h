#pragma once
// PortAudio's ALSA callback thread, once the sound server behind it has died, may loop for
// ever printing the same failed expression to standard error (millions of lines a second;
// the thread cannot be stopped from outside). A test that kills the sound server puts this
// filter in front of its standard error once: it passes every line on, except that lines of
// PortAudio's "Expression '...' failed" form are passed on only a few times and then counted.
//
// The filter stays until the process ends: the looping thread may write up to the last
// moment, and a pipe whose reader were gone would end the process with SIGPIPE.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

namespace tvx::media::testing {

inline void limit_repeated_portaudio_lines_on_stderr() {
  static const bool installed = [] {
    int ends[2];
    if (::pipe(ends) != 0) return false;
    const int original = ::dup(STDERR_FILENO);
    if (original < 0 || ::dup2(ends[1], STDERR_FILENO) < 0) return false;
    ::close(ends[1]);
    std::thread([read_end = ends[0], original] {
      constexpr std::string_view kRepeated = "Expression '";
      constexpr long kShown = 20;
      long left_out = 0;
      std::string pending;
      char buffer[65536];
      for (ssize_t got; (got = ::read(read_end, buffer, sizeof buffer)) > 0;) {
        pending.append(buffer, static_cast<size_t>(got));
        size_t start = 0;
        for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
          const std::string_view line(pending.data() + start, end + 1 - start);
          if (line.starts_with(kRepeated) && ++left_out > kShown) {
            if (left_out % 1000000 == 0) {
              const std::string note = "(" + std::to_string(left_out - kShown) + " PortAudio lines left out)\n";
              (void)!::write(original, note.data(), note.size());
            }
            continue;
          }
          (void)!::write(original, line.data(), line.size());
        }
        pending.erase(0, start);
      }
    }).detach();
    return true;
  }();
  (void)installed;
}

}  // namespace tvx::media::testing
