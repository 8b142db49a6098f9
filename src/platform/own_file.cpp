/*
 * Opens an existing file in three steps: fstatat judges what the name holds, the open follows no
 * link at the name, and fstat on the descriptor must show the same inode. open and openAt both end
 * in openChecked, and the two text readers add readAll. Failures come back as an errno value in
 * error, so errno must be taken before another call can change it.
 */
#include "platform/own_file.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/mount_bounds.h"

namespace ombrel::OwnFile {
namespace {

std::error_code errnoCode(int value) { return {value, std::generic_category()}; }

// A slash or ".." could lead out of the folder, and a NUL would cut the C string short: "a\0b"
// would open "a".
bool isPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

int accessFlags(Access access) {
  switch (access) {
    case Access::read:
      return O_RDONLY;
    case Access::readWrite:
      return O_RDWR;
    case Access::append:
      return O_WRONLY | O_APPEND;
  }
  return O_RDONLY;
}

// Why the thing at a name is not a file we may use, or 0 when it is.
int foreignReason(const struct stat& info) {
  if (S_ISLNK(info.st_mode)) return ELOOP;
  if (!S_ISREG(info.st_mode)) return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  // A second hard link shares the bytes with another name, so a write here would change that file
  // too; a count of 0 means the name is already removed.
  if (info.st_uid != ::geteuid() || info.st_nlink != 1) return EPERM;
  return 0;
}

// Calls itself one level deep at most: that branch needs create unset, and the inner call has it
// set.
std::optional<FileHandle> openChecked(int folder, const std::string& name, const Options& options,
                                      std::error_code& error) {
  // O_NONBLOCK keeps the open from waiting on a FIFO put there after the look; it is taken off
  // once the file is known to be regular.
  const int base = accessFlags(options.access) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // A few rounds: another process can create or remove the name between the steps.
  for (int round = 0; round < 4; ++round) {
    struct stat named {};
    if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) {
        error = errnoCode(errno);
        return std::nullopt;
      }
      if (!options.create) {
        error = errnoCode(ENOENT);
        return std::nullopt;
      }
      // O_EXCL fails when anything is at the name, even a dangling link, so success means this
      // call made the file.
      FileHandle created(::openat(folder, name.c_str(), base | O_CREAT | O_EXCL, 0600));
      if (!created) {
        if (errno == EEXIST) continue;
        error = errnoCode(errno);
        return std::nullopt;
      }
      named = {};
      if (::fstat(created.fd(), &named) != 0 || foreignReason(named) != 0) {
        error = errnoCode(EPERM);
        return std::nullopt;
      }
      ::fcntl(created.fd(), F_SETFL, ::fcntl(created.fd(), F_GETFL) & ~O_NONBLOCK);
      error.clear();
      return created;
    }
    if (const int reason = foreignReason(named); reason != 0) {
      // A folder is never removed to make room for a file.
      if (options.foreign == Foreign::replace && reason != EISDIR) {
        if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) {
          error = errnoCode(errno);
          return std::nullopt;
        }
        // With create off, the next round would find the name gone and end in ENOENT, so the
        // replacement is made with create turned on.
        if (!options.create) {
          Options creating = options;
          creating.create = true;
          return openChecked(folder, name, creating, error);
        }
        continue;
      }
      error = errnoCode(reason);
      return std::nullopt;
    }
    // Reading may go through a file bound at the name from another mount; readWrite and append may
    // not, and get EXDEV.
    FileHandle file = options.access == Access::read
                          ? FileHandle(::openat(folder, name.c_str(), base))
                          : openOnSameMount(folder, name, base);
    if (!file) {
      // The name has changed since the look: gone (ENOENT), now a link (ELOOP), or now a socket or
      // a FIFO nobody reads (ENXIO).
      if (errno == ENOENT || errno == ELOOP || errno == ENXIO) continue;
      error = errnoCode(errno);
      return std::nullopt;
    }
    struct stat opened {};
    if (::fstat(file.fd(), &opened) != 0) {
      error = errnoCode(errno);
      return std::nullopt;
    }
    // The name changed hands between the look and the open: look again.
    if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) continue;
    // The same inode can still have gained a link or changed owner since the look.
    if (const int reason = foreignReason(opened); reason != 0) {
      error = errnoCode(reason);
      return std::nullopt;
    }
    ::fcntl(file.fd(), F_SETFL, ::fcntl(file.fd(), F_GETFL) & ~O_NONBLOCK);
    // Emptied only after the checks: O_TRUNC in the open would cut a file before it is known to be
    // the app's own.
    if (options.truncate && options.access != Access::read && ::ftruncate(file.fd(), 0) != 0) {
      error = errnoCode(errno);
      return std::nullopt;
    }
    error.clear();
    return file;
  }
  error = errnoCode(EAGAIN);
  return std::nullopt;
}

// The size from fstat refuses a large file before any byte is read; the loop counts again, since a
// file can grow meanwhile or report size 0 and still have content.
std::optional<std::string> readAll(const FileHandle& file, std::uint64_t cap,
                                   std::error_code& error) {
  std::string bytes;
  struct stat info {};
  if (::fstat(file.fd(), &info) == 0 && info.st_size > 0) {
    if (static_cast<std::uint64_t>(info.st_size) > cap) {
      error = errnoCode(EFBIG);
      return std::nullopt;
    }
    bytes.reserve(static_cast<std::size_t>(info.st_size));
  }
  char buffer[16384];
  for (;;) {
    const ssize_t count = ::read(file.fd(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      error = errnoCode(errno);
      return std::nullopt;
    }
    if (count == 0) break;
    // With a cap of 20000, reads of 16384 and 3616 bytes pass; one byte more gives EFBIG and no
    // text.
    if (bytes.size() + static_cast<std::size_t>(count) > cap) {
      error = errnoCode(EFBIG);
      return std::nullopt;
    }
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  error.clear();
  return bytes;
}

}  // namespace

std::optional<FileHandle> openAt(const FileHandle& folder, std::string_view name,
                                 const Options& options, std::error_code& error) {
  if (!folder || !isPlainName(name)) {
    error = errnoCode(EINVAL);
    return std::nullopt;
  }
  return openChecked(folder.fd(), std::string(name), options, error);
}

std::optional<FileHandle> open(const std::filesystem::path& path, const Options& options,
                               std::error_code& error) {
  const std::string name = path.filename().string();
  if (!isPlainName(name)) {
    error = errnoCode(EINVAL);
    return std::nullopt;
  }
  // The folders on the way may be links (a data root on another disk); the file itself not.
  const std::filesystem::path parent = path.has_parent_path() ? path.parent_path() : ".";
  // Held through all the steps, so they meet the same folder even when the path is renamed
  // meanwhile.
  FileHandle folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) {
    error = errnoCode(errno);
    return std::nullopt;
  }
  return openChecked(folder.fd(), name, options, error);
}

namespace {

// Must get its handle straight from the open, as the reason for an empty one is still in errno.
std::optional<FileHandle> checkedFolder(FileHandle folder, std::error_code& error) {
  if (!folder) {
    error = errnoCode(errno);
    return std::nullopt;
  }
  struct stat info {};
  if (::fstat(folder.fd(), &info) != 0) {
    error = errnoCode(errno);
    return std::nullopt;
  }
  if (info.st_uid != ::geteuid()) {
    error = errnoCode(EPERM);
    return std::nullopt;
  }
  error.clear();
  return folder;
}

}  // namespace

std::optional<std::uint64_t> mountOf(int fd) {
  struct statx facts {};
  // A kernel that doesn't know STATX_MNT_ID can succeed without filling the field, so the returned
  // mask is checked too.
  if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &facts) == 0 &&
      (facts.stx_mask & STATX_MNT_ID) != 0) {
    return facts.stx_mnt_id;
  }
  const std::string info = "/proc/self/fdinfo/" + std::to_string(fd);
  if (std::FILE* file = std::fopen(info.c_str(), "re")) {
    char line[256];
    std::optional<std::uint64_t> found;
    while (!found && std::fgets(line, sizeof line, file) != nullptr) {
      unsigned long long id = 0;
      if (std::sscanf(line, "mnt_id: %llu", &id) == 1) found = id;
    }
    std::fclose(file);
    if (found) return found;
  }
  struct stat plain {};
  if (::fstat(fd, &plain) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(plain.st_dev);
}

FileHandle openOnSameMount(int folder, const std::string& name, int flags) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_NOFOLLOW | O_CLOEXEC);
  how.resolve = RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
  const long fd = ::syscall(SYS_openat2, folder, name.c_str(), &how, sizeof how);
  if (fd >= 0) return FileHandle(static_cast<int>(fd));
  // ENOSYS from an older kernel; EPERM where a sandbox's filter refuses calls it doesn't know.
  if (errno != ENOSYS && errno != EPERM) return {};
  // The file is opened before its mount is known, so a flag such as O_TRUNC would act ahead of the
  // refusal.
  FileHandle opened(::openat(folder, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
  if (!opened) return {};
  const std::optional<std::uint64_t> outer = mountOf(folder);
  const std::optional<std::uint64_t> inner = mountOf(opened.fd());
  // A mount that can't be told counts as another one.
  if (!outer || !inner || *outer != *inner) {
    errno = EXDEV;
    return {};
  }
  return opened;
}

// O_NOFOLLOW covers the last component only: a link there fails, while links earlier in the path
// are followed.
std::optional<FileHandle> openFolder(const std::filesystem::path& path, std::error_code& error) {
  return checkedFolder(
      FileHandle(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)), error);
}

std::optional<FileHandle> openFolderAt(const FileHandle& folder, std::string_view name,
                                       std::error_code& error, Mounts mounts) {
  if (!folder || !isPlainName(name)) {
    error = errnoCode(EINVAL);
    return std::nullopt;
  }
  const std::string plain(name);
  if (mounts == Mounts::refuse)
    return checkedFolder(openOnSameMount(folder.fd(), plain, O_RDONLY | O_DIRECTORY), error);
  return checkedFolder(FileHandle(::openat(folder.fd(), plain.c_str(),
                                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)),
                       error);
}

std::optional<std::string> readText(const std::filesystem::path& path, std::uint64_t cap,
                                    std::error_code& error) {
  auto file = open(path, Options{}, error);
  if (!file) return std::nullopt;
  return readAll(*file, cap, error);
}

std::optional<std::string> readTextAt(const FileHandle& folder, std::string_view name,
                                      std::uint64_t cap, std::error_code& error) {
  auto file = openAt(folder, name, Options{}, error);
  if (!file) return std::nullopt;
  return readAll(*file, cap, error);
}

}  // namespace ombrel::OwnFile
