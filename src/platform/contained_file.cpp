/*
 * Opens regular files and reads symbolic links below a folder without following a link in any
 * component of the relative path. Both operations go through parentFolder, which checks the path's
 * spelling, walks down one descriptor at a time and hands back the last folder with the final
 * name. The overloads that take a folder's path open it first and pass the descriptor on. A
 * failure gives an empty optional, with the errno value in `error`.
 */
#include "platform/contained_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace ombrel::ContainedFile {

namespace {

std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    // Empty parts are kept, so that isPlainRelativePath can refuse them: "a//b" gives "a", "",
    // "b", and "/a" gives "", "a".
    std::size_t end = path.find('/', start);
    parts.emplace_back(path.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

std::error_code systemError(int number) { return {number, std::generic_category()}; }

// The folder holding the path's last component, reached one real folder at a time; the
// last component itself is left in `name`.
std::optional<FileHandle> parentFolder(const FileHandle& folder, std::string_view path,
                                       std::string& name, std::error_code& error) {
  if (!isPlainRelativePath(path)) {
    error = systemError(EINVAL);
    return std::nullopt;
  }
  std::vector<std::string> parts = components(path);
  // A duplicate, so the handle returned is separate from the caller's even when there is no folder
  // to walk.
  FileHandle current(::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0));
  if (!current) {
    error = systemError(errno);
    return std::nullopt;
  }
  // For "a/b/c" this opens "a", then "b" inside it, and leaves "c" for the caller.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    // O_NOFOLLOW with O_PATH would open a link itself; O_DIRECTORY then refuses it.
    FileHandle next(
        ::openat(current.fd(), parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) {
      error = systemError(errno);
      return std::nullopt;
    }
    current = std::move(next);
  }
  name = std::move(parts.back());
  error.clear();
  return current;
}

FileHandle openFolder(const std::filesystem::path& folder) {
  // Without O_NOFOLLOW the starting folder may itself be a link; only the components below it may
  // not.
  return FileHandle(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

}  // namespace

bool isPlainRelativePath(std::string_view path) {
  // c_str() ends at an embedded NUL, so the name opened would be shorter than the one checked.
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  for (const std::string& part : components(path)) {
    if (part.empty() || part == "." || part == "..") return false;
  }
  return true;
}

std::optional<FileHandle> openRegularFile(const std::filesystem::path& folder,
                                          std::string_view path, std::error_code& error) {
  const FileHandle held = openFolder(folder);
  if (!held) {
    error = systemError(errno);
    return std::nullopt;
  }
  return openRegularFile(held, path, error);
}

std::optional<FileHandle> openRegularFile(const FileHandle& folder, std::string_view path,
                                          std::error_code& error) {
  std::string name;
  std::optional<FileHandle> parent = parentFolder(folder, path, name, error);
  if (!parent) return std::nullopt;
  // Non-blocking, so a FIFO or a device can't hold the open up; only a regular file is kept.
  FileHandle file(
      ::openat(parent->fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file) {
    error = systemError(errno);
    return std::nullopt;
  }
  struct stat info {};
  // Asks the descriptor, not the name, so the answer holds for the very file returned even if the
  // name changes hands.
  if (::fstat(file.fd(), &info) != 0) {
    error = systemError(errno);
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode)) {
    error = systemError(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    return std::nullopt;
  }
  int flags = ::fcntl(file.fd(), F_GETFL);
  // The flag was needed only for the open; readers get the usual blocking descriptor.
  if (flags >= 0) ::fcntl(file.fd(), F_SETFL, flags & ~O_NONBLOCK);
  return file;
}

std::optional<std::string> readLink(const std::filesystem::path& folder, std::string_view path,
                                    std::error_code& error) {
  const FileHandle held = openFolder(folder);
  if (!held) {
    error = systemError(errno);
    return std::nullopt;
  }
  return readLink(held, path, error);
}

std::optional<std::string> readLink(const FileHandle& folder, std::string_view path,
                                    std::error_code& error) {
  std::string name;
  std::optional<FileHandle> parent = parentFolder(folder, path, name, error);
  if (!parent) return std::nullopt;
  std::string destination(256, '\0');
  while (true) {
    ssize_t length =
        ::readlinkat(parent->fd(), name.c_str(), destination.data(), destination.size());
    if (length < 0) {
      error = systemError(errno);
      return std::nullopt;
    }
    // readlinkat cuts a long destination without an error, so a full buffer may be incomplete: 255
    // bytes are accepted, 256 mean another try with 512.
    if (static_cast<std::size_t>(length) < destination.size()) {
      destination.resize(static_cast<std::size_t>(length));
      return destination;
    }
    destination.resize(destination.size() * 2);
  }
}

}  // namespace ombrel::ContainedFile
