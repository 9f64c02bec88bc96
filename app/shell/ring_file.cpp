/*
 * Builds the ring file path and writes the tone through a raw open, so the owner-only mode is set
 * when the file is created; a file that already exists keeps its mode. The descriptor is then
 * wrapped in a FILE owned by unique_ptr.
 */
#include "app/shell/ring_file.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>

namespace tvx::app {

std::string ring_file_path(const std::string& app_dir) { return app_dir + kRingFileName; }

namespace {
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
}  // namespace

bool write_ring_file(const std::string& app_dir, std::span<const char> wave) {
  // Created for the owner alone, as every file of the program directory.
  const int fd = ::open(ring_file_path(app_dir).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return false;
  const std::unique_ptr<std::FILE, FileCloser> file(::fdopen(fd, "wb"));
  // When fdopen fails, no FILE owns the descriptor yet, so it has to be closed by hand.
  if (!file) {
    ::close(fd);
    return false;
  }
  // Success means fwrite took every byte; FileCloser closes the file as file leaves scope.
  return std::fwrite(wave.data(), 1, wave.size(), file.get()) == wave.size();
}

}  // namespace tvx::app
