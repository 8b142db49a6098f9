// What a folder holds, for checking that a player's folder is as it was.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>

namespace ombrel::testing {

// Everything below a folder by its path there: a file's bytes, "-> destination" for a link,
// "/" for a folder; links are never followed.
inline std::map<std::string, std::string> folderTree(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> tree;
  for (auto walk = fs::recursive_directory_iterator(folder);
       walk != fs::recursive_directory_iterator(); ++walk) {
    const std::string name = walk->path().lexically_relative(folder).generic_string();
    if (walk->is_symlink()) {
      tree[name] = "-> " + fs::read_symlink(walk->path()).string();
    } else if (walk->is_directory()) {
      tree[name] = "/";
    } else {
      std::ifstream in(walk->path(), std::ios::binary);
      tree[name] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return tree;
}

// A folder's identity (device and inode), by its descriptor or by its path, so a test can tell
// which folder a step was handed without a path for it.
inline std::pair<dev_t, ino_t> identityOf(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return {};
  return {info.st_dev, info.st_ino};
}
inline std::pair<dev_t, ino_t> identityOf(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return {info.st_dev, info.st_ino};
}

}  // namespace ombrel::testing
