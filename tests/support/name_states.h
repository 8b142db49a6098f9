// What is at each name of a folder, as far as a write over it or into it would change it, for
// checking that what the app refused to use was left as it was.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace ombrel::testing {

struct NameState {
  dev_t device = 0;
  ino_t inode = 0;
  mode_t mode = 0;
  uid_t owner = 0;
  nlink_t links = 0;
  off_t size = 0;
  // A regular file's bytes, or a link's target.
  std::string content;
  bool operator==(const NameState&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const NameState& state) {
  return out << "inode " << state.inode << ", mode " << std::oct << state.mode << std::dec
             << ", owner " << state.owner << ", " << state.links << " links, " << state.size
             << " bytes";
}

// Every name directly in the folders (none for a folder that isn't there) and what is at it;
// links are never followed, and only regular files are read.
inline std::map<std::filesystem::path, NameState> namesIn(
    const std::vector<std::filesystem::path>& folders) {
  namespace fs = std::filesystem;
  std::map<fs::path, NameState> names;
  for (const fs::path& folder : folders) {
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(folder, error))) continue;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      struct stat status {};
      if (::lstat(entry.path().c_str(), &status) != 0) continue;
      NameState state{status.st_dev,
                      status.st_ino,
                      status.st_mode & 07777,
                      status.st_uid,
                      status.st_nlink,
                      status.st_size,
                      {}};
      if (S_ISREG(status.st_mode)) {
        std::ifstream in(entry.path(), std::ios::binary);
        state.content.assign(std::istreambuf_iterator<char>(in), {});
      } else if (S_ISLNK(status.st_mode)) {
        state.content = fs::read_symlink(entry.path()).string();
      }
      names[entry.path()] = state;
    }
  }
  return names;
}

}  // namespace ombrel::testing
