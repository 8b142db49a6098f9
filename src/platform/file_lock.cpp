#include "platform/file_lock.h"

#include <sys/file.h>

#include <cerrno>

namespace ombrel {

int FlockFileLocking::tryExclusive(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
  return errno;
}

Shared<FileLocking>& FileLocking::sharedHolder() {
  // Never destroyed, so that work done while the process ends still finds it.
  static auto* holder =
      new Shared<FileLocking>([] { return std::make_shared<FlockFileLocking>(); });
  return *holder;
}

std::shared_ptr<FileLocking> FileLocking::shared() { return sharedHolder().get(); }

}  // namespace ombrel
