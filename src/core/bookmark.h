// The bookmark of an external path, which helps find the item again after it moved. Linux
// has no system bookmarks: this one holds the path, the UUID of its file system with the
// path relative to that file system's mount, and its device and inode. Resolving never
// mounts anything and never asks the player.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ombrel::Bookmark {

struct Data {
  std::string path;
  std::optional<std::string> uuid;
  std::optional<std::string> relative;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  bool operator==(const Data&) const = default;
};

// How deep below the surviving folder the inode search looks.
inline constexpr int searchDepth = 4;
inline constexpr std::size_t searchLimit = 20'000;

// nullopt when the item can't be examined.
std::optional<std::vector<std::uint8_t>> make(const std::filesystem::path& path);
std::optional<Data> decode(const std::vector<std::uint8_t>& bytes);
// The stored path while something is there; else the same file system's mount plus the
// relative path; else the same inode on the same device below the deepest folder of the old
// path that still exists. nullopt when none of them finds it.
std::optional<std::filesystem::path> resolve(const std::vector<std::uint8_t>& bytes);

}  // namespace ombrel::Bookmark
