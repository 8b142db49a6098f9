#include "base/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/file_handle.h"

namespace ombrel {

namespace {

template <class Bytes>
std::optional<Bytes> readCapped(const std::filesystem::path& path, std::uint64_t cap,
                                std::error_code& error) {
  auto failed = [&](int code) -> std::optional<Bytes> {
    error = std::error_code(code != 0 ? code : EIO, std::generic_category());
    return std::nullopt;
  };
  error.clear();
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file) return failed(errno);
  struct stat facts {};
  if (::fstat(file.fd(), &facts) != 0) return failed(errno);
  if (S_ISDIR(facts.st_mode)) return failed(EISDIR);
  // The size is only a hint: the file may change while it is read.
  const auto size = static_cast<std::uint64_t>(std::max<off_t>(facts.st_size, 0));
  if (S_ISREG(facts.st_mode) && size > cap) return failed(EFBIG);

  Bytes bytes;
  std::size_t filled = 0;
  // Straight into the result at its known size: the readers parse megabytes of key-values,
  // and going through a small buffer costs as much as the parse itself.
  if (S_ISREG(facts.st_mode) && size > 0) {
    bytes.resize(static_cast<std::size_t>(size));
    while (filled < bytes.size()) {
      ssize_t count = ::read(file.fd(), bytes.data() + filled, bytes.size() - filled);
      if (count < 0) {
        if (errno == EINTR) continue;
        return failed(errno);
      }
      if (count == 0) break;
      filled += static_cast<std::size_t>(count);
    }
    if (filled < bytes.size()) {
      bytes.resize(filled);
      return bytes;
    }
  }
  // A file that grew while it was read, or one whose size says nothing (a pipe, /proc).
  std::array<char, 64 * 1024> buffer;
  while (true) {
    ssize_t count = ::read(file.fd(), buffer.data(), buffer.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return failed(errno);
    }
    if (count == 0) break;
    if (static_cast<std::uint64_t>(count) > cap - bytes.size()) return failed(EFBIG);
    bytes.insert(bytes.end(), buffer.data(), buffer.data() + count);
  }
  return bytes;
}

}  // namespace

std::optional<std::string> readWholeFileText(const std::filesystem::path& path, std::uint64_t cap,
                                             std::error_code& error) {
  return readCapped<std::string>(path, cap, error);
}

std::optional<std::string> readWholeFileText(const std::filesystem::path& path, std::uint64_t cap) {
  std::error_code ignored;
  return readCapped<std::string>(path, cap, ignored);
}

std::optional<std::vector<std::uint8_t>> readWholeFile(const std::filesystem::path& path,
                                                       std::uint64_t cap) {
  std::error_code ignored;
  return readCapped<std::vector<std::uint8_t>>(path, cap, ignored);
}

}  // namespace ombrel
