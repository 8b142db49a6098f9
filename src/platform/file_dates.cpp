/*
 * Reads an item's creation time with statx, a link's own rather than its target's.
 */
#include "platform/file_dates.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace ombrel {

std::optional<std::chrono::system_clock::time_point> creationTime(
    const std::filesystem::path& item) {
  struct statx info {};
  if (::statx(AT_FDCWD, item.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &info) != 0) {
    return std::nullopt;
  }
  // The call can succeed on a file system that keeps no creation time; the mask tells whether the
  // field was filled.
  if ((info.stx_mask & STATX_BTIME) == 0) return std::nullopt;
  auto since = std::chrono::seconds(info.stx_btime.tv_sec) +
               std::chrono::nanoseconds(info.stx_btime.tv_nsec);
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(since));
}

}  // namespace ombrel
