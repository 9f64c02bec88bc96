/*
 * Narrows a file's permission bits with stat and chmod, and logs at level 1 when chmod fails.
 */
#include "app/shell/private_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "app/shell/log_senders.h"
#include "stack/base/log.h"

namespace tvx::app {

void narrow_to_owner(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return;
  // The special and execute bits fall outside owner_only and are dropped as well: 0755 becomes
  // 0600, while 0400 already equals its owner part and is left untouched.
  const mode_t permissions = status.st_mode & 07777;
  const mode_t owner_only = permissions & (S_IRUSR | S_IWUSR);
  if (permissions == owner_only) return;
  if (::chmod(path.c_str(), owner_only) != 0) {
    base::log::write(1, kSenderMainWindow, "%s stays readable by others, its mode %04o cannot be narrowed: %s",
                     path.c_str(), static_cast<unsigned>(permissions), std::strerror(errno));
  }
}

}  // namespace tvx::app
