#include "stack/media/repeat_limiter.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "stack/base/log.h"

namespace tvx::media {
namespace {

// Distinct lines followed at once; the one written longest ago makes room for a new one.
// Senders are stream names and texts come from a fixed set, so few are ever in use.
constexpr size_t kMaxLines = 64;

struct LineState {
  std::string key;  // sender, NUL, text
  RepeatLimiter limiter;
  RepeatLimiter::Clock::time_point last_seen{};
};

struct Lines {
  std::mutex mutex;
  std::vector<LineState> states;
};

// Process-wide like the logger whose lines it limits.
Lines& lines() {
  static Lines instance;
  return instance;
}

RepeatLimiter::Verdict take_line(const std::string& key, RepeatLimiter::Clock::time_point now) {
  Lines& all = lines();
  std::lock_guard lock(all.mutex);
  auto it = std::find_if(all.states.begin(), all.states.end(), [&](const LineState& s) { return s.key == key; });
  if (it == all.states.end()) {
    if (all.states.size() < kMaxLines) {
      all.states.push_back(LineState{key, {}, now});
      it = all.states.end() - 1;
    } else {
      it = std::min_element(all.states.begin(), all.states.end(),
                            [](const LineState& a, const LineState& b) { return a.last_seen < b.last_seen; });
      *it = LineState{key, {}, now};
    }
  }
  it->last_seen = now;
  return it->limiter.take(now);
}

}  // namespace

RepeatLimiter::Verdict RepeatLimiter::take(Clock::time_point now) {
  if (now - last_written_ >= kQuiet) in_a_row_ = 0;
  if (in_a_row_ < kBurst || now - last_written_ >= kInterval) {
    ++in_a_row_;
    last_written_ = now;
    const Verdict verdict{true, left_out_};
    left_out_ = 0;
    return verdict;
  }
  ++left_out_;
  return Verdict{};
}

void log_repeated(int level, const char* sender, std::string_view text) {
  if (level > base::log::level()) return;
  const char* name = sender ? sender : "";
  std::string key(name);
  key += '\0';
  key += text;
  const RepeatLimiter::Verdict verdict = take_line(key, RepeatLimiter::Clock::now());
  if (!verdict.write) return;
  const int length = static_cast<int>(std::min<size_t>(text.size(), 2048));
  if (verdict.left_out == 0) {
    base::log::write(level, name, "%.*s", length, text.data());
  } else {
    base::log::write(level, name, "%.*s (%llu more like this left out)", length, text.data(),
                     static_cast<unsigned long long>(verdict.left_out));
  }
}

}  // namespace tvx::media
