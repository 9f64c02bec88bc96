/*
 * A process-wide logger. A lazily built singleton holds two level thresholds, an optional
 * append-only file and an optional sink. write() filters by level, formats into a 4096-byte buffer
 * and passes the text to emit(). emit() strips trailing newlines, stamps the time and, under the
 * mutex, writes to the file and then to either the sink or stderr. The levels are atomics, so
 * level() is read without the lock.
 */
#include "stack/base/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <cerrno>

namespace tvx::base::log {
namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

struct Logger {
  std::atomic<int> level{kDefaultLevel};
  std::atomic<int> console_level{kDefaultLevel};
  std::mutex mutex;  // guards file and sink
  std::unique_ptr<FILE, FileCloser> file;
  Sink sink;
};

Logger& logger() {
  // A function-local static, built on first use with thread-safe initialisation.
  static Logger instance;
  return instance;
}

// Trailing newlines are stripped and exactly one is added back, so "x\n", "x\n\n" and "x" give the
// same line.
void emit(int lvl, const char* sender, const char* text, size_t len) {
  while (len > 0 && text[len - 1] == '\n') --len;
  Logger& lg = logger();
  timeval tv{};
  gettimeofday(&tv, nullptr);
  tm local{};
  localtime_r(&tv.tv_sec, &local);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(tv.tv_usec / 1000));
  // The timestamp is formed before the lock is taken; only file and sink access is serialised.
  std::lock_guard lock(lg.mutex);
  if (lg.file) {
    std::fprintf(lg.file.get(), "%s %-20s %.*s\n", stamp, sender, static_cast<int>(len), text);
    std::fflush(lg.file.get());
  }
  // A sink replaces the console entirely, and console_level applies only without a sink. The file
  // gets every line that passed write()'s level check.
  if (lg.sink) {
    lg.sink(lvl, sender, std::string_view(text, len));
  } else if (lvl <= lg.console_level.load()) {
    std::fprintf(stderr, "%s %-20s %.*s\n", stamp, sender, static_cast<int>(len), text);
  }
}

}  // namespace

// Clamps to 0..6: set_level(9) stores 6 and set_level(-2) stores 0.
void set_level(int lvl) { logger().level = lvl < 0 ? 0 : (lvl > kMaxLevel ? kMaxLevel : lvl); }
int level() { return logger().level.load(); }
void set_console_level(int lvl) { logger().console_level = lvl; }

status_t set_file(const std::string& path) {
  Logger& lg = logger();
  std::lock_guard lock(lg.mutex);
  // The old file is closed first, so a failed open leaves no log file at all.
  lg.file.reset();
  if (path.empty()) return kSuccess;
  // A new log file is the owner's alone: it holds every message and number.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return status_from_errno(errno);
  FILE* f = ::fdopen(fd, "a");
  if (!f) {
    // errno is saved before close, which may overwrite it. No FILE owns fd yet, so it must be
    // closed here.
    const int error = errno;
    ::close(fd);
    return status_from_errno(error);
  }
  lg.file.reset(f);
  return kSuccess;
}

void set_sink(Sink sink) {
  Logger& lg = logger();
  std::lock_guard lock(lg.mutex);
  lg.sink = std::move(sink);
}

void write(int lvl, const char* sender, const char* fmt, ...) {
  if (lvl > level()) return;
  char buf[4096];
  va_list args;
  va_start(args, fmt);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  if (n < 0) return;
  // vsnprintf returns the full length it wanted. A longer message is cut to the 4095 bytes that
  // fit: n = 5000 gives len 4095.
  const size_t len = static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1;
  emit(lvl, sender ? sender : "", buf, len);
}

void perror(const char* sender, const char* title, status_t status) {
  write(1, sender, "%s: %s [status=%d]", title ? title : "", status_text(status).c_str(), status);
}

}  // namespace tvx::base::log
