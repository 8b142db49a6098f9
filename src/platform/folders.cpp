#include "platform/folders.h"

#include <sys/stat.h>

#include <cerrno>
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

}  // namespace ombrel
