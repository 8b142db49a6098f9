/*
 * Creates folder chains from the top down and strips shared write permission from existing trees.
 * makeFolders() works by path and throws at the first folder it can't provide. removeSharedWrite()
 * holds the top folder open and recurses through descriptors in tightenFolder(), where a failed
 * item turns the result false but its siblings are still handled.
 */
#include "platform/folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/mount_bounds.h"
#include "platform/own_folder.h"

namespace ombrel {

namespace fs = std::filesystem;

void makeFolders(const fs::path& folder, fs::perms permissions) {
  auto mode = static_cast<mode_t>(permissions & fs::perms::mask);
  fs::path current;
  for (const fs::path& part : folder.lexically_normal()) {
    if (part.empty()) continue;  // the trailing separator of "a/b/"
    current /= part;
    // Neither the root nor a dot part is something to create: "/a/b" gives the parts "/", "a" and
    // "b", and only "/a" and "/a/b" reach mkdir().
    if (part == current.root_path() || part == "." || part == "..") continue;
    // by-path: the desktop's folders
    if (::mkdir(current.c_str(), mode) == 0) continue;
    // Saved because the stat() below may overwrite errno.
    int error = errno;
    struct stat info {};
    // A folder that exists counts as made, whatever mkdir said (EROFS and EACCES can
    // come before EEXIST).
    if (::stat(current.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
    // The name exists but isn't a folder, so ENOTDIR tells more than "already exists" would.
    if (error == EEXIST) error = ENOTDIR;
    throw fs::filesystem_error("Could not create the folder", current,
                               std::error_code(error, std::generic_category()));
  }
}

namespace {

constexpr mode_t sharedWrite = S_IWGRP | S_IWOTH;
// Far deeper than any tree the app tightens.
constexpr int deepestFolder = 256;

bool tightenFolder(int folder, int depth) {
  struct stat self {};
  if (::fstat(folder, &self) != 0) return false;
  bool changed = true;
  if ((self.st_mode & sharedWrite) != 0 &&
      ::fchmod(folder, self.st_mode & 07777 & ~sharedWrite) != 0)
    changed = false;
  // Stops the recursion before the stack and the open descriptors, one or more held per level, run
  // out. The folder's own mode has been handled by then.
  if (depth > deepestFolder) return false;
  std::error_code error;
  const std::optional<std::vector<OwnFile::FolderEntry>> entries =
      OwnFile::list(FileHandle(::fcntl(folder, F_DUPFD_CLOEXEC, 0)), error);
  if (!entries) return false;
  for (const OwnFile::FolderEntry& entry : *entries) {
    if (entry.kind == OwnFile::FolderEntry::Kind::link) continue;
    if (entry.kind == OwnFile::FolderEntry::Kind::folder) {
      // Another mount's folder (the player's bound in) is not the tree's to change.
      const FileHandle inner = OwnFile::openOnSameMount(folder, entry.name, O_RDONLY | O_DIRECTORY);
      if (!inner || !tightenFolder(inner.fd(), depth + 1)) changed = false;
      continue;
    }
    struct stat info {};
    if (::fstatat(folder, entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      changed = false;
      continue;
    }
    if (S_ISLNK(info.st_mode) || (info.st_mode & sharedWrite) == 0) continue;
    // O_NONBLOCK keeps the open from waiting for a writer when the entry is a FIFO.
    const FileHandle file =
        OwnFile::openOnSameMount(folder, entry.name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    // Only the two shared write bits go: 0664 becomes 0644.
    if (!file || ::fchmod(file.fd(), info.st_mode & 07777 & ~sharedWrite) != 0) changed = false;
  }
  return changed;
}

}  // namespace

bool removeSharedWrite(const FileHandle& folder) { return folder && tightenFolder(folder.fd(), 0); }

bool removeSharedWrite(const fs::path& folder) {
  // If the last part of the path is a link, the open fails and the empty handle makes the result
  // false.
  const FileHandle held(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  return removeSharedWrite(held);
}

}  // namespace ombrel
