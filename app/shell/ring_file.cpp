#include "app/shell/ring_file.h"

#include <cstdio>
#include <memory>

namespace tvx::app {

std::string ring_file_path(const std::string& app_dir) { return app_dir + kRingFileName; }

namespace {
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
}  // namespace

bool write_ring_file(const std::string& app_dir, std::span<const char> wave) {
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(ring_file_path(app_dir).c_str(), "wb"));
  if (!file) return false;
  return std::fwrite(wave.data(), 1, wave.size(), file.get()) == wave.size();
}

}  // namespace tvx::app
