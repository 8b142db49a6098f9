/*
 * Collects a byte range with repeated pread calls, because one call may return fewer bytes than
 * asked for.
 */
#include "base/read_at.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace ombrel {

std::optional<std::string> readAt(int fd, std::uint64_t offset, std::size_t length) {
  std::string bytes(length, '\0');
  std::size_t done = 0;
  while (done < length) {
    ssize_t got =
        ::pread(fd, bytes.data() + done, length - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  // Drops the zero filler past the last byte read when the file ended early.
  bytes.resize(done);
  return bytes;
}

}  // namespace ombrel
