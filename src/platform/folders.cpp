#include "platform/folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <system_error>

namespace ombrel {

namespace fs = std::filesystem;

void makeFolders(const fs::path& folder, fs::perms permissions) {
  auto mode = static_cast<mode_t>(permissions & fs::perms::mask);
  fs::path current;
  for (const fs::path& part : folder.lexically_normal()) {
    if (part.empty()) continue;  // the trailing separator of "a/b/"
    current /= part;
    if (part == current.root_path() || part == "." || part == "..") continue;
    // by-path: the desktop's folders
    if (::mkdir(current.c_str(), mode) == 0) continue;
    int error = errno;
    struct stat info {};
    // A folder that exists counts as made, whatever mkdir said (EROFS and EACCES can
    // come before EEXIST).
    if (::stat(current.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
    if (error == EEXIST) error = ENOTDIR;
    throw fs::filesystem_error("Could not create the folder", current,
                               std::error_code(error, std::generic_category()));
  }
}

namespace {

// Until the walk ends or fails, calls visit for every item below the folder, links
// included, before the walk enters it.
template <class Visit>
bool walk(const fs::path& folder, Visit visit) {
  std::error_code error;
  // by-path: a folder outside the data root its caller names
  fs::recursive_directory_iterator items(folder, error);
  if (error) return false;
  for (auto end = fs::recursive_directory_iterator(); items != end; items.increment(error)) {
    if (error) return false;
    visit(items->path());
  }
  return !error;
}

}  // namespace

bool removeSharedWrite(const fs::path& folder) {
  constexpr mode_t shared = S_IWGRP | S_IWOTH;
  bool changed = true;
  const auto tighten = [&](const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
      changed = false;
      return;
    }
    if (S_ISLNK(info.st_mode) || (info.st_mode & shared) == 0) return;
    // by-path: a folder outside the data root its caller names
    if (::chmod(path.c_str(), info.st_mode & 07777 & ~shared) != 0) changed = false;
  };
  tighten(folder);
  if (!walk(folder, tighten)) return false;
  return changed;
}

}  // namespace ombrel
