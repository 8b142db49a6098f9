/*
 * Opens, lists and deletes folders through held descriptors, so that each step is resolved against
 * a folder already open instead of a full path. openFolderBelow opens the root and hands it to
 * openFolderWithin, which goes down one component at a time. removeAt and empty rest on two
 * helpers that call each other: removeTree for one name, emptyAt for what a folder holds. Failures
 * travel as errno values in an error_code. One process-wide callback, set through
 * setLeftOnAnotherMount, hears of entries a deletion had to leave because of a mount.
 */
#include "platform/own_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "platform/mount_bounds.h"
#include "platform/own_file.h"

namespace ombrel::OwnFile {
namespace {

std::error_code errnoCode(int value) { return {value, std::generic_category()}; }

// Deep enough for any folder the app makes; a deeper tree is someone else's doing.
constexpr int maxDepth = 64;

bool removeTree(int folder, const std::string& name, int depth, std::error_code& error);

// Never destroyed, so a deletion that runs during static destruction still finds a valid function.
std::function<void(const std::filesystem::path&)>& leftReport() {
  static auto* tell = new std::function<void(const std::filesystem::path&)>();
  return *tell;
}

// For the log only: where the held folder is now, found by climbing ".." and looking each
// folder up by its identity in the one above, as getcwd does; none past a bounded climb.
std::optional<std::filesystem::path> whereIs(int folder) {
  std::vector<std::string> names;
  FileHandle current(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  // At most 256 rounds, and the last has to recognise the root, so a folder up to 255 levels deep
  // is found.
  for (int climbed = 0; current && climbed < maxDepth * 4; ++climbed) {
    struct stat here {};
    if (::fstat(current.fd(), &here) != 0) return std::nullopt;
    FileHandle above(::openat(current.fd(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat up {};
    if (!above || ::fstat(above.fd(), &up) != 0) return std::nullopt;
    // ".." of the top folder is the folder itself, so equal device and inode numbers mean the
    // climb is over. The names were gathered from the bottom up: for /a/b/c they are c, b, a,
    // hence the reverse walk.
    if (up.st_dev == here.st_dev && up.st_ino == here.st_ino) {
      std::filesystem::path path = "/";
      for (auto name = names.rbegin(); name != names.rend(); ++name) path /= *name;
      return path;
    }
    std::error_code error;
    const std::optional<std::vector<FolderEntry>> listed = list(above, error);
    if (!listed) return std::nullopt;
    const FolderEntry* found = nullptr;
    // Each folder is looked up with fstatat because that reports the root of whatever is mounted
    // on the name, so the match also works across a mount point.
    for (const FolderEntry& entry : *listed) {
      struct stat named {};
      if (entry.kind == FolderEntry::Kind::folder &&
          ::fstatat(above.fd(), entry.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
          named.st_dev == here.st_dev && named.st_ino == here.st_ino) {
        found = &entry;
        break;
      }
    }
    if (found == nullptr) return std::nullopt;
    names.push_back(found->name);
    current = std::move(above);
  }
  return std::nullopt;
}

void tellLeft(int folder, const std::string& name) {
  // Without a callback the climb, which lists the folders above, is spared. When the climb fails,
  // the callback gets the bare name.
  const std::function<void(const std::filesystem::path&)> tell = leftReport();
  if (!tell) return;
  const std::optional<std::filesystem::path> at = whereIs(folder);
  tell(at ? *at / name : std::filesystem::path(name));
}

// Gathers all names before deleting, so the listing isn't changed under readdir. The stream is
// closed before the recursion, which leaves one open descriptor per level instead of two. error
// must be clear on entry, since only the first failure is stored in it.
bool emptyAt(int fd, int depth, std::error_code& error) {
  FileHandle copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!copy) {
    error = errnoCode(errno);
    return false;
  }
  DIR* listing = ::fdopendir(copy.fd());
  if (listing == nullptr) {
    error = errnoCode(errno);
    return false;
  }
  // The stream owns the descriptor from here and closedir will close it; until now copy had to
  // close it on failure. The caller's fd stays open either way.
  copy.release();
  ::rewinddir(listing);
  std::vector<std::string> names;
  // readdir returns null both at the end and on failure; only errno tells them apart, so it starts
  // at 0 and is saved before closedir can change it.
  errno = 0;
  while (const dirent* item = ::readdir(listing)) {
    const std::string_view name = item->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int readError = errno;
  ::closedir(listing);
  if (readError != 0) {
    error = errnoCode(readError);
    return false;
  }
  bool whole = true;
  for (const std::string& name : names) {
    // One failure doesn't stop the rest: if b of a, b and c can't be removed, a and c still go,
    // and error holds b's reason.
    std::error_code one;
    if (!removeTree(fd, name, depth, one)) {
      whole = false;
      if (!error) error = one;
    }
  }
  return whole;
}

// An entry that vanishes on the way counts as removed at each step, so two deletions of the same
// tree don't fail each other.
bool removeTree(int folder, const std::string& name, int depth, std::error_code& error) {
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return true;
    error = errnoCode(errno);
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    // The named entry has depth 0, so folders at depths 0 to 63 are entered and one at 64 is
    // refused. This bounds both the recursion and the descriptors it holds.
    if (depth >= maxDepth) {
      error = errnoCode(ELOOP);
      return false;
    }
    // As rm --one-file-system: a folder of another mount (the player's bound in, a volume)
    // is left whole, never entered.
    FileHandle inner = openOnSameMount(folder, name, O_RDONLY | O_DIRECTORY);
    if (!inner) {
      if (errno == ENOENT) return true;
      error = errnoCode(errno);
      // error is already filled here, because the system calls made by tellLeft overwrite errno.
      if (errno == EXDEV) tellLeft(folder, name);
      return false;
    }
    // A read-only folder of ours (as an archive may unpack one) is opened up to be emptied.
    constexpr mode_t ownerWrites = S_IWUSR | S_IXUSR | S_IRUSR;
    // Mode 0555 lacks the owner's write bit and becomes 0755. Deleting entries needs write and
    // search permission on the folder that holds them.
    if ((info.st_mode & ownerWrites) != ownerWrites && info.st_uid == ::geteuid())
      ::fchmod(inner.fd(), (info.st_mode & 07777) | ownerWrites);
    if (!emptyAt(inner.fd(), depth + 1, error)) return false;
    // An entry added after emptyAt took its list makes this fail with ENOTEMPTY, and the folder
    // stays.
    if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
      error = errnoCode(errno);
      return false;
    }
    return true;
  }
  // Without AT_REMOVEDIR this removes a link itself and can't remove a folder put here since the
  // fstatat.
  if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) {
    error = errnoCode(errno);
    // A file bound in place: the unlink is refused, and the file stays as it was.
    if (errno == EBUSY) tellLeft(folder, name);
    return false;
  }
  return true;
}

// A slash would let a name reach further than one level, and a NUL would cut it short in c_str():
// "a\0b" would act on "a".
bool isPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

// An empty function turns the reports off.
void setLeftOnAnotherMount(std::function<void(const std::filesystem::path& left)> tell) {
  leftReport() = std::move(tell);
}

std::optional<FileHandle> openFolderBelow(const std::filesystem::path& root,
                                          const std::filesystem::path& relative, Create create,
                                          std::error_code& error, Mounts mounts) {
  // The result is dropped because the open that follows reports a root that isn't there. Folders
  // made here get the default mode under the umask, not the 0700 used below root.
  if (create == Create::yes) {
    std::error_code made;
    // by-path: a folder outside the data root its caller names
    std::filesystem::create_directories(root, made);
  }
  FileHandle base(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!base) {
    error = errnoCode(errno);
    return std::nullopt;
  }
  return openFolderWithin(base, relative, create, error, mounts);
}

std::optional<FileHandle> openFolderWithin(const FileHandle& base,
                                           const std::filesystem::path& relative, Create create,
                                           std::error_code& error, Mounts mounts) {
  // A duplicate leaves base with the caller; an empty relative path returns this second descriptor
  // of base.
  FileHandle current(::fcntl(base.fd(), F_DUPFD_CLOEXEC, 0));
  if (!current) {
    error = errnoCode(errno);
    return std::nullopt;
  }
  // relative_path() drops a leading slash, so the walk stays below base. "logs/./old/" opens logs,
  // then old, skipping the dot and the empty last part; ".." gives EINVAL.
  for (const std::filesystem::path& part : relative.relative_path()) {
    const std::string name = part.string();
    if (name.empty() || name == ".") continue;
    if (!isPlainName(name)) {
      error = errnoCode(EINVAL);
      return std::nullopt;
    }
    // EEXIST is fine here, as the checks that follow judge whatever already has the name.
    if (create == Create::yes && ::mkdirat(current.fd(), name.c_str(), 0700) != 0 &&
        errno != EEXIST) {
      error = errnoCode(errno);
      return std::nullopt;
    }
    // This look only picks the error code, telling a link from a file; opening is left to
    // openFolderAt.
    struct stat named {};
    if (::fstatat(current.fd(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
      error = errnoCode(errno);
      return std::nullopt;
    }
    if (S_ISLNK(named.st_mode)) {
      error = errnoCode(ELOOP);
      return std::nullopt;
    }
    if (!S_ISDIR(named.st_mode)) {
      error = errnoCode(ENOTDIR);
      return std::nullopt;
    }
    std::optional<FileHandle> next = openFolderAt(current, name, error, mounts);
    if (!next) return std::nullopt;
    current = std::move(*next);
  }
  error.clear();
  return current;
}

std::optional<std::vector<FolderEntry>> list(const FileHandle& folder, std::error_code& error) {
  FileHandle copy(::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0));
  if (!copy) {
    error = errnoCode(errno);
    return std::nullopt;
  }
  DIR* listing = ::fdopendir(copy.fd());
  if (listing == nullptr) {
    error = errnoCode(errno);
    return std::nullopt;
  }
  copy.release();
  // A duplicate shares the position: start from the top whoever listed before.
  ::rewinddir(listing);
  std::vector<FolderEntry> entries;
  errno = 0;
  while (const dirent* item = ::readdir(listing)) {
    const std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    // An entry that can't be described, such as one removed since readdir named it, is left out.
    // errno goes back to 0 so that this isn't taken for a failed listing.
    if (::fstatat(folder.fd(), item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      errno = 0;
      continue;
    }
    FolderEntry entry{.name = std::string(name)};
    // FIFOs, sockets and devices match none of these and keep Kind::other.
    if (S_ISREG(info.st_mode))
      entry.kind = FolderEntry::Kind::file;
    else if (S_ISDIR(info.st_mode))
      entry.kind = FolderEntry::Kind::folder;
    else if (S_ISLNK(info.st_mode))
      entry.kind = FolderEntry::Kind::link;
    entry.size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    entry.modifiedNanoseconds =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    entry.links = info.st_nlink;
    entry.owner = info.st_uid;
    entries.push_back(std::move(entry));
    errno = 0;
  }
  const int readError = errno;
  ::closedir(listing);
  // A listing that breaks off gives nothing at all, so callers don't take part of a folder for the
  // whole.
  if (readError != 0) {
    error = errnoCode(readError);
    return std::nullopt;
  }
  error.clear();
  return entries;
}

std::vector<FolderEntry> entries(const FileHandle& folder) {
  std::error_code error;
  return list(folder, error).value_or(std::vector<FolderEntry>{});
}

bool removeAt(const FileHandle& folder, std::string_view name, std::error_code& error) {
  if (!folder || !isPlainName(name)) {
    error = errnoCode(EINVAL);
    return false;
  }
  // emptyAt doesn't overwrite an error already set, so one left from an earlier call would hide
  // the real reason.
  error.clear();
  return removeTree(folder.fd(), std::string(name), 0, error);
}

bool empty(const FileHandle& folder, std::error_code& error) {
  if (!folder) {
    error = errnoCode(EINVAL);
    return false;
  }
  error.clear();
  return emptyAt(folder.fd(), 0, error);
}

bool setMode(const FileHandle& folder, mode_t mode, std::error_code& error) {
  // Works on the descriptor, so the held folder is changed even if its name now leads elsewhere.
  if (::fchmod(folder.fd(), mode) != 0) {
    error = errnoCode(errno);
    return false;
  }
  error.clear();
  return true;
}

// Device and inode identify the folder, and the number can't be reused while held keeps it open. A
// failed stat gives false.
bool isAt(const FileHandle& folder, std::string_view name, const FileHandle& held) {
  if (!isPlainName(name)) return false;
  struct stat named {};
  struct stat opened {};
  return ::fstatat(folder.fd(), std::string(name).c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         ::fstat(held.fd(), &opened) == 0 && S_ISDIR(named.st_mode) &&
         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

}  // namespace ombrel::OwnFile
