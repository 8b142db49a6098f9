/*
 * Copies a tree through open directory descriptors and single names, so no path below the starting
 * folders is looked up from the top again. The public copy functions refuse a destination inside
 * the source, then hand the work to a Copier, which goes from entry() to folder() to contents()
 * and back to entry() for each child. Results travel up as errno values, 0 meaning success, and an
 * error that is passed up ends the walk with what was made left in place. The shared Stop is asked
 * at each entry and each chunk, and once more at the end, where it outranks the result.
 */
#include "platform/folder_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace ombrel::FolderCopy {

void Stop::stop() {
  std::scoped_lock guard(lock_);
  stopped_ = true;
}

bool Stop::isStopped() const {
  std::scoped_lock guard(lock_);
  return stopped_;
}

namespace {

// 8 MiB for one kernel copy call. The stop switch is read between calls, so a larger chunk would
// make a stop wait longer.
constexpr std::size_t kChunk = 8 << 20;

// Closes its descriptor at the end of the scope, so the many early returns below leak none.
// Copying is ruled out because two owners would close the same number twice.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// Must be called right after the failing call, since a later one may change errno. An errno of 0
// becomes EIO because 0 would read as success further up.
int lastError() { return errno != 0 ? errno : EIO; }

// Keeps only references to the switch and the observer, so it must not outlive the call that made
// it. entry() starts from a name and openedFolder() from a descriptor; for a folder both end in
// contents().
class Copier {
 public:
  Copier(const Stop& stop, const EntryObserver& observer) : stop_(stop), observer_(observer) {}

  // Copies srcDir/name to dstDir/dstName; 0 or an errno.
  int entry(int srcDir, const std::string& name, int dstDir, const std::string& dstName,
            const std::filesystem::path& dstPath) {
    if (stop_.isStopped()) return ECANCELED;
    if (observer_) observer_(dstPath);
    struct stat info {};
    // Without following links, a link to a folder is seen as a link and goes to link(), not walked
    // as a folder.
    if (::fstatat(srcDir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return lastError();
    if (S_ISDIR(info.st_mode)) return folder(srcDir, name, dstDir, dstName, dstPath, info);
    if (S_ISREG(info.st_mode)) return file(srcDir, name, dstDir, dstName, info);
    if (S_ISLNK(info.st_mode)) return link(srcDir, name, dstDir, dstName, info);
    // A FIFO, socket or device counts as success with nothing created, so meeting one doesn't end
    // the copy of its folder.
    return 0;
  }

  // Copies the folder open at `source` to dstDir/dstName; 0 or an errno.
  int openedFolder(int source, int dstDir, const std::string& dstName,
                   const std::filesystem::path& dstPath) {
    if (stop_.isStopped()) return ECANCELED;
    if (observer_) observer_(dstPath);
    struct stat info {};
    if (::fstat(source, &info) != 0) return lastError();
    if (!S_ISDIR(info.st_mode)) return ENOTDIR;
    return contents(source, dstDir, dstName, dstPath, info);
  }

 private:
  int folder(int srcDir, const std::string& name, int dstDir, const std::string& dstName,
             const std::filesystem::path& dstPath, const struct stat& info) {
    // The flags make this fail if something other than a folder, a link included, has taken the
    // name since entry() examined it.
    Descriptor source(
        ::openat(srcDir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!source.valid()) return lastError();
    return contents(source.get(), dstDir, dstName, dstPath, info);
  }

  int contents(int source, int dstDir, const std::string& dstName,
               const std::filesystem::path& dstPath, const struct stat& info) {
    // Mode 0700 lets children be created even when the source folder is, say, 0555; metadata()
    // sets that mode at the end. A name already taken fails with EEXIST, so nothing is merged into
    // an existing folder.
    if (::mkdirat(dstDir, dstName.c_str(), 0700) != 0) return lastError();
    Descriptor target(
        ::openat(dstDir, dstName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!target.valid()) return lastError();
    // closedir() also closes the descriptor its DIR was made from, so the listing gets a duplicate
    // and `source` stays open for looking up the children and for metadata().
    const int listed = ::fcntl(source, F_DUPFD_CLOEXEC, 0);
    if (listed < 0) return lastError();
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(listed));
    if (!dir) {
      // fdopendir() takes the descriptor over only when it succeeds, so here it is still ours to
      // close. The error is saved first because close() may change errno.
      const int error = lastError();
      ::close(listed);
      return error;
    }
    // A duplicate shares the read position of a descriptor the caller may have read from.
    ::rewinddir(dir.get());
    while (true) {
      // readdir() returns null both at the end and on failure; only an errno cleared beforehand
      // tells the two apart.
      errno = 0;
      const dirent* item = ::readdir(dir.get());
      if (item == nullptr) {
        if (errno != 0) return errno;
        break;
      }
      const std::string child = item->d_name;
      if (child == "." || child == "..") continue;
      if (const int error = entry(source, child, target.get(), child, dstPath / child))
        return error;
    }
    // Metadata last: creating the children changed the folder's times.
    return metadata(source, target.get(), info);
  }

  int file(int srcDir, const std::string& name, int dstDir, const std::string& dstName,
           const struct stat& info) {
    Descriptor source(::openat(srcDir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!source.valid()) return lastError();
    // O_EXCL refuses any existing name, even a dangling link, and 0600 keeps the contents private
    // until metadata() sets the real mode.
    Descriptor target(::openat(dstDir, dstName.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!target.valid()) return lastError();
    // A clone shares the source's blocks instead of moving data, where the file system can do it.
    // Whatever the reason it fails, bytes() tries next and reports its own error.
    if (::ioctl(target.get(), FICLONE, source.get()) != 0) {
      if (const int error = bytes(source.get(), target.get(), info.st_size)) return error;
    }
    return metadata(source.get(), target.get(), info);
  }

  // Copies from the current positions of both descriptors, first inside the kernel, then through a
  // buffer if the kernel can't. With full chunks a 20 MiB file takes three ranged calls, of 8, 8
  // and 4 MiB. An empty file skips the loop and returns 0 at once.
  int bytes(int source, int target, off_t size) {
    bool ranged = true;
    off_t done = 0;
    while (ranged && done < size) {
      if (stop_.isStopped()) return ECANCELED;
      const ssize_t moved = ::copy_file_range(source, nullptr, target, nullptr, kChunk, 0);
      if (moved > 0) {
        done += moved;
        continue;
      }
      if (moved == 0) return 0;  // the file shrank while it was copied
      // These errors are taken to mean that ranged copying isn't available for this pair of files,
      // so the slower way is tried; others end the copy.
      if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
          errno == EPERM) {
        ranged = false;
        break;
      }
      return lastError();
    }
    if (ranged) return 0;
    // The null offsets made copy_file_range() advance both file positions, so this loop goes on
    // where the ranged one stopped: after 8 MiB moved, it reads from byte 8 MiB on. It runs to the
    // end of the file and doesn't look at `size`.
    std::vector<char> buffer(1 << 20);
    while (true) {
      if (stop_.isStopped()) return ECANCELED;
      const ssize_t got = ::read(source, buffer.data(), buffer.size());
      if (got == 0) return 0;
      if (got < 0) {
        if (errno == EINTR) continue;
        return lastError();
      }
      // write() may take less than it was offered: of 1000 bytes read, 600 may go out first and
      // the other 400 in the next round, from offset 600.
      for (ssize_t written = 0; written < got;) {
        const ssize_t put = ::write(target, buffer.data() + written, got - written);
        if (put < 0) {
          if (errno == EINTR) continue;
          return lastError();
        }
        written += put;
      }
    }
  }

  int link(int srcDir, const std::string& name, int dstDir, const std::string& dstName,
           const struct stat& info) {
    // Two bytes more than the reported length: one for the terminator and one to notice a target
    // that grew. A 10-byte target gets a 12-byte buffer, so a result of 10 or 11 is complete and
    // 12 may have been cut.
    std::vector<char> target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 0) + 2);
    if (target.size() > PATH_MAX + 1) target.resize(PATH_MAX + 1);
    const ssize_t length = ::readlinkat(srcDir, name.c_str(), target.data(), target.size());
    if (length < 0) return lastError();
    // A target that fills the buffer may have been cut short.
    if (static_cast<std::size_t>(length) >= target.size()) return ENAMETOOLONG;
    // readlinkat() writes no terminator, and symlinkat() needs one.
    target[static_cast<std::size_t>(length)] = '\0';
    if (::symlinkat(target.data(), dstDir, dstName.c_str()) != 0) return lastError();
    // Extended attributes of links can't be set on Linux.
    const std::array<timespec, 2> times{info.st_atim, info.st_mtim};
    // The flag sets the link's own times; without it the call would follow the link and change the
    // item it points to.
    if (::utimensat(dstDir, dstName.c_str(), times.data(), AT_SYMLINK_NOFOLLOW) != 0)
      return lastError();
    return 0;
  }

  // Lists the names, then copies the values one by one, asking for each size with an empty buffer
  // first. A source whose file system keeps no attributes counts as having none.
  static int attributes(int source, int target) {
    ssize_t size = ::flistxattr(source, nullptr, 0);
    if (size < 0) return (errno == ENOTSUP || errno == ENODATA) ? 0 : lastError();
    if (size == 0) return 0;
    std::vector<char> names(static_cast<std::size_t>(size));
    size = ::flistxattr(source, names.data(), names.size());
    if (size < 0) return lastError();
    for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
      // The names lie end to end, each closed by a zero byte: in "user.a", zero, "user.b", zero
      // the keys start at 0 and 7, which is the key's length plus one.
      const std::string key(names.data() + at);
      at += key.size() + 1;
      const ssize_t length = ::fgetxattr(source, key.c_str(), nullptr, 0);
      if (length < 0) continue;  // gone since it was listed
      std::vector<char> value(static_cast<std::size_t>(length));
      const ssize_t got = ::fgetxattr(source, key.c_str(), value.data(), value.size());
      if (got < 0) continue;
      if (::fsetxattr(target, key.c_str(), value.data(), static_cast<std::size_t>(got), 0) != 0) {
        // The player's own attributes must arrive; system ones (access lists, security
        // labels) follow only where the destination and our rights allow.
        if (key.rfind("user.", 0) == 0 && errno != ENOTSUP) return lastError();
      }
    }
    return 0;
  }

  static int metadata(int source, int target, const struct stat& info) {
    // Attributes go before the mode: the copy is still writable by its owner, while a source mode
    // such as 0444 could make setting user attributes fail. The mode then loses its two set-ID
    // bits, so 04755 arrives as 0755.
    if (const int error = attributes(source, target)) return error;
    // The copy belongs to whoever copies, as with cp -R: a foreign folder's owners never
    // travel, and neither do its set-user-ID and set-group-ID bits.
    if (::fchmod(target, info.st_mode & 07777 & ~mode_t{S_ISUID | S_ISGID}) != 0) {
      return lastError();
    }
    // These times were taken before the copy began, so the access time set here isn't the one left
    // by reading the source.
    const std::array<timespec, 2> times{info.st_atim, info.st_mtim};
    if (::futimens(target, times.data()) != 0) return lastError();
    return 0;
  }

  const Stop& stop_;
  const EntryObserver& observer_;
};

// A bare name such as "Save" has an empty parent, which open() would refuse, so "." stands in for
// it.
std::string parentOf(const std::filesystem::path& path) {
  const std::filesystem::path parent = path.parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// A copy into the folder being copied would copy itself without end.
bool isInside(const std::filesystem::path& target, const std::filesystem::path& source) {
  std::error_code error;
  // Only the destination's parent is resolved, since the destination itself usually doesn't exist
  // yet. Resolving links on both sides catches a destination that reaches the source by another
  // path.
  const std::filesystem::path parent = std::filesystem::weakly_canonical(
      target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path(), error);
  if (error) return false;
  const std::filesystem::path folder = std::filesystem::weakly_canonical(source, error);
  if (error) return false;
  // The closing slashes make whole names compare: "/games/ab/" doesn't start with "/games/a/",
  // though "/games/ab" starts with "/games/a". The root already ends in one.
  const std::string inner = parent.string() + "/";
  std::string outer = folder.string();
  if (!outer.ends_with("/")) outer += "/";
  return inner.starts_with(outer);
}

// The folder open at `folder` is `ancestor` or lies below it.
bool isBelow(int folder, const struct stat& ancestor) {
  // Climbs by ".." from a duplicate, so the caller's descriptor stays open, and compares device
  // and inode at each level. Path spelling plays no part in the answer.
  int current = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  bool below = false;
  while (current >= 0) {
    struct stat here {};
    if (::fstat(current, &here) != 0) break;
    if (here.st_dev == ancestor.st_dev && here.st_ino == ancestor.st_ino) {
      below = true;
      break;
    }
    const int up = ::openat(current, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat next {};
    // The root's ".." is the root itself, so meeting the same device and inode twice means the
    // climb is over.
    const bool top = up < 0 || ::fstat(up, &next) != 0 ||
                     (next.st_dev == here.st_dev && next.st_ino == here.st_ino);
    ::close(current);
    // `current` takes over `up` before the loop may end, so the close after the loop covers it; a
    // failed open leaves -1 there, which is skipped.
    current = up;
    if (top) break;
  }
  if (current >= 0) ::close(current);
  return below;
}

}  // namespace

std::int32_t copy(const std::filesystem::path& from, const std::filesystem::path& to,
                  const Stop& stop, const EntryObserver& beforeEntry) {
  int result = 0;
  {
    const std::filesystem::path source = from.lexically_normal();
    const std::filesystem::path target = to.lexically_normal();
    // A path with a trailing slash has an empty last part: for "/x/Save/" the name "Save" comes
    // from its parent path "/x/Save". The trimmed paths below drop the slash in the same way.
    const std::string sourceName = source.has_filename() ? source.filename().string()
                                                         : source.parent_path().filename().string();
    const std::string targetName = target.has_filename() ? target.filename().string()
                                                         : target.parent_path().filename().string();
    const std::filesystem::path sourceTrimmed =
        source.has_filename() ? source : source.parent_path();
    const std::filesystem::path targetTrimmed =
        target.has_filename() ? target : target.parent_path();
    const bool intoItself = isInside(targetTrimmed, sourceTrimmed);
    // Keeps the first open's errno, which the second open could overwrite before the result is
    // chosen.
    int openError = 0;
    Descriptor sourceParent(
        ::open(parentOf(sourceTrimmed).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!sourceParent.valid()) openError = lastError();
    Descriptor targetParent(
        ::open(parentOf(targetTrimmed).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!targetParent.valid() && openError == 0) openError = lastError();
    // A name is empty for "/" or an empty path, where there is no entry to look up or create.
    if (sourceName.empty() || targetName.empty() || intoItself) {
      result = EINVAL;
    } else if (!sourceParent.valid() || !targetParent.valid()) {
      result = openError;
    } else {
      Copier copier(stop, beforeEntry);
      result = copier.entry(sourceParent.get(), sourceName, targetParent.get(), targetName,
                            targetTrimmed);
    }
  }
  // The inner block has closed the descriptors by now. A stop that came after the last entry still
  // turns a finished copy into ECANCELED.
  if (stop.isStopped()) return ECANCELED;
  return result;
}

std::int32_t copyOpenFolder(int sourceFolder, const std::filesystem::path& to, const Stop& stop,
                            const EntryObserver& beforeEntry) {
  int result = 0;
  {
    const std::filesystem::path target = to.lexically_normal();
    const std::filesystem::path trimmed = target.has_filename() ? target : target.parent_path();
    const std::string targetName = trimmed.filename().string();
    // The inside check below runs on this open folder, the same one the copy is then made in, so
    // both speak of one folder even if its path changes meanwhile.
    Descriptor targetParent(::open(parentOf(trimmed).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat source {};
    if (targetName.empty()) {
      result = EINVAL;
    } else if (!targetParent.valid()) {
      result = lastError();
    } else if (::fstat(sourceFolder, &source) != 0) {
      result = lastError();
    } else {
      // A copy into the folder being copied would copy itself without end.
      if (isBelow(targetParent.get(), source)) result = EINVAL;
      if (result == 0) {
        Copier copier(stop, beforeEntry);
        result = copier.openedFolder(sourceFolder, targetParent.get(), targetName, trimmed);
      }
    }
  }
  if (stop.isStopped()) return ECANCELED;
  return result;
}

namespace {

// A slash would lead the lookup through other folders, and ".." would leave the held one; the
// descriptor-based copies rely on names that stay directly in their folder.
bool isPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

// Only a real folder needs the climb in isBelow(), as a file or link can't contain the
// destination. toName also starts the observer's paths, so the child "a" of "Save" is reported as
// "Save/a".
std::int32_t copyAt(int fromFolder, const std::string& fromName, int toFolder,
                    const std::string& toName, const Stop& stop, const EntryObserver& beforeEntry) {
  int result = 0;
  struct stat source {};
  if (!isPlainName(fromName) || !isPlainName(toName)) {
    result = EINVAL;
  } else if (::fstatat(fromFolder, fromName.c_str(), &source, AT_SYMLINK_NOFOLLOW) != 0) {
    result = lastError();
  } else if (S_ISDIR(source.st_mode) && isBelow(toFolder, source)) {
    result = EINVAL;
  } else {
    Copier copier(stop, beforeEntry);
    result = copier.entry(fromFolder, fromName, toFolder, toName, toName);
  }
  if (stop.isStopped()) return ECANCELED;
  return result;
}

// The source's type isn't checked here: a descriptor that is no folder gets ENOTDIR from
// openedFolder().
std::int32_t copyOpenFolderAt(int sourceFolder, int toFolder, const std::string& toName,
                              const Stop& stop, const EntryObserver& beforeEntry) {
  int result = 0;
  struct stat source {};
  if (!isPlainName(toName)) {
    result = EINVAL;
  } else if (::fstat(sourceFolder, &source) != 0) {
    result = lastError();
  } else if (isBelow(toFolder, source)) {
    result = EINVAL;
  } else {
    Copier copier(stop, beforeEntry);
    result = copier.openedFolder(sourceFolder, toFolder, toName, toName);
  }
  if (stop.isStopped()) return ECANCELED;
  return result;
}

std::vector<std::string> copyProgramArguments(const std::filesystem::path& source,
                                              const std::filesystem::path& destination) {
  // The path as given stays in use when realpath() can't resolve it. Otherwise the resolved string
  // is copied and the buffer, which realpath() allocated, is freed.
  std::string resolved = source.string();
  if (char* real = ::realpath(source.c_str(), nullptr)) {
    resolved = real;
    std::free(real);
  }
  // After "--" cp reads no more options, so a path that begins with a dash is still taken as a
  // path.
  return {"-R", "--reflink=auto", "--", resolved, destination.string()};
}

// The kernel checks for an existing item and renames in one step, so nothing can appear at `to`
// between a check and the move.
std::int32_t moveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to) {
  // by-path: Wine's tree inside a bottle
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  return lastError();
}

}  // namespace ombrel::FolderCopy
