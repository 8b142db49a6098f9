#include "base/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "base/data_folders.h"
#include "base/paths.h"
#include "platform/file_handle.h"
#include "platform/own_folder.h"

namespace ombrel {

namespace {

namespace fs = std::filesystem;

constexpr int openFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// A file of the app's own in the data root: the name is opened without following a link, and
// in a folder of the data root's table the folders on the way are held as the app's own too.
// None means the path is not the app's (outside the data root, or in Wine's tree of a bottle).
std::optional<FileHandle> openOwn(const fs::path& path, std::error_code& error) {
  const fs::path wanted = Paths::standardised(path);
  const fs::path root = Paths::dataRoot();
  const fs::path below = wanted.lexically_relative(root);
  if (below.empty() || *below.begin() == ".." || below == ".") return std::nullopt;
  const std::optional<DataFolders::Found> found = DataFolders::find(wanted);
  if (found && found->row->holdsForeignTree && !found->below.empty()) return std::nullopt;
  std::optional<FileHandle> folder;
  if (found) {
    folder = OwnFile::openFolderBelow(root, below.parent_path(), OwnFile::Create::no, error);
  } else {
    // A folder the table doesn't hold (the games, the engine's home): only the name is held.
    folder = FileHandle(::open(wanted.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!*folder) {
      error = std::error_code(errno, std::generic_category());
      folder.reset();
    }
  }
  if (!folder) return FileHandle();
  FileHandle file(::openat(folder->fd(), wanted.filename().c_str(), openFlags | O_NOFOLLOW));
  if (!file) error = std::error_code(errno, std::generic_category());
  return file;
}

template <class Bytes>
std::optional<Bytes> readCapped(const std::filesystem::path& path, std::uint64_t cap,
                                std::error_code& error) {
  auto failed = [&](int code) -> std::optional<Bytes> {
    error = std::error_code(code != 0 ? code : EIO, std::generic_category());
    return std::nullopt;
  };
  error.clear();
  std::optional<FileHandle> own = openOwn(path, error);
  const bool ours = own.has_value();
  if (ours && !*own) return failed(error.value());
  FileHandle file = ours ? std::move(*own) : FileHandle(::open(path.c_str(), openFlags));
  if (!file) return failed(errno);
  struct stat facts {};
  if (::fstat(file.fd(), &facts) != 0) return failed(errno);
  if (S_ISDIR(facts.st_mode)) return failed(EISDIR);
  // The app's own files are plain files of this user: a device, a FIFO or a socket planted at
  // the name is never read.
  if (ours && !S_ISREG(facts.st_mode)) return failed(EINVAL);
  if (ours && facts.st_uid != ::geteuid()) return failed(EPERM);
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
