/*
 * Writes a whole buffer to the held descriptor and closes that descriptor at most once.
 */
#include "platform/file_handle.h"

#include <unistd.h>

#include <cerrno>

namespace ombrel {

bool FileHandle::write(std::string_view bytes) const {
  if (fd_ < 0) return false;
  while (!bytes.empty()) {
    ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

void FileHandle::reset() {
  // The member turns -1 before close() runs, so a second reset finds nothing to close.
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

}  // namespace ombrel
