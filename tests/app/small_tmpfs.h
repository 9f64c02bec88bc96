#pragma once
// A small file system of the test's own (tmpfs), to be made full or read-only. Mounting
// needs the right to mount (root with CAP_SYS_ADMIN); without it, reason() says why and
// the test skips. It is unmounted when the object goes.
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tvx::app::testing {

class SmallTmpfs {
 public:
  SmallTmpfs(const std::filesystem::path& where, std::size_t bytes) : path_(where) {
    std::filesystem::create_directories(where);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      reason_ = "cannot mount a tmpfs here (" + std::string(std::strerror(errno)) + "); run as root to test it";
    }
  }
  ~SmallTmpfs() {
    if (mounted()) ::umount2(path_.c_str(), MNT_DETACH);
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool mounted() const { return reason_.empty(); }
  const std::string& reason() const { return reason_; }
  const std::filesystem::path& path() const { return path_; }

  // Nothing can be written any more; no file may be open for writing.
  bool make_read_only() { return ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

  // Fills every free byte with a file of its own.
  void fill() {
    std::ofstream filler(path_ / "filler", std::ios::binary);
    const std::vector<char> block(4096, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
    filler.clear();
    while (filler.put('f') && filler.flush()) {
    }
  }

 private:
  std::filesystem::path path_;
  std::string reason_;
};

}  // namespace tvx::app::testing
