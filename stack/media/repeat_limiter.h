#pragma once
// Media lines that a peer can cause with every packet it sends (a malformed packet, a new
// sender in each packet) must not fill the disk. Of each line that repeats, the first few
// are written as they come; after that at most one a second, carrying the count of the
// lines left out before it. A line that has been quiet for a while starts afresh.
#include <chrono>
#include <cstdint>
#include <string_view>

namespace tvx::media {

class RepeatLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr unsigned kBurst = 5;
  static constexpr Clock::duration kInterval = std::chrono::seconds(1);
  static constexpr Clock::duration kQuiet = std::chrono::seconds(10);

  struct Verdict {
    bool write = false;
    uint64_t left_out = 0;  // lines not written since the last one that was
  };

  // One more occurrence of the line at `now`.
  Verdict take(Clock::time_point now);

 private:
  unsigned in_a_row_ = 0;  // lines written since the line was last quiet
  uint64_t left_out_ = 0;
  Clock::time_point last_written_{};
};

// Writes a line through the logger unless it is one of a flood; each distinct sender and
// text is limited on its own. Thread-safe.
void log_repeated(int level, const char* sender, std::string_view text);

}  // namespace tvx::media
