#include "base/log_tail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/utf8.h"
#include "platform/file_handle.h"
#include "platform/own_file.h"

namespace ombrel {

LogTail::LogTail(std::filesystem::path followed) : file(std::move(followed)) {
  struct stat info {};
  if (::stat(file.c_str(), &info) == 0 && info.st_size > 0) {
    offset = static_cast<std::uint64_t>(info.st_size);
  }
}

std::vector<std::string> LogTail::readNewLines() {
  // Never waits on a FIFO in the log's place, nor reads what a link there points at.
  std::error_code error;
  std::optional<FileHandle> opened = OwnFile::open(file, {}, error);
  if (!opened) return {};
  const FileHandle& input = *opened;
  struct stat info {};
  if (::fstat(input.fd(), &info) != 0) return {};
  auto end = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));

  if (end < offset) {
    // Trimmed, rotated or replaced by something shorter: start over from its first byte.
    offset = 0;
    pending.clear();
    if (end == 0) return {};
  } else if (end == offset) {
    return {};
  }

  std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(end - offset, chunkSize));
  std::vector<std::uint8_t> chunk(want);
  ssize_t got = ::pread(input.fd(), chunk.data(), want, static_cast<off_t>(offset));
  if (got <= 0) return {};
  offset += static_cast<std::uint64_t>(got);
  pending.insert(pending.end(), chunk.begin(), chunk.begin() + got);

  auto lastFeed = std::find(pending.rbegin(), pending.rend(), '\n');
  if (lastFeed == pending.rend()) return {};
  // Index of the last line feed; what follows it stays pending.
  auto complete = static_cast<std::size_t>(pending.rend() - lastFeed) - 1;

  std::vector<std::string> lines;
  const std::uint8_t* bytes = pending.data();
  std::size_t lineStart = 0;
  for (std::size_t at = 0; at <= complete; ++at) {
    if (bytes[at] == '\n') {
      lines.push_back(lossyUTF8(
          std::string_view(reinterpret_cast<const char*>(bytes + lineStart), at - lineStart)));
      lineStart = at + 1;
    }
  }
  pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(complete + 1));
  return lines;
}

}  // namespace ombrel
