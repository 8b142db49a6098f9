// The files the processes of this machine hold: open descriptors, mapped files and their
// current and root folders, as (device, inode) pairs read from /proc. What can't be read (a
// process of another user, one that just ended) is skipped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string_view>

namespace ombrel::OpenFiles {

struct FileID {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileID&) const = default;
  auto operator<=>(const FileID&) const = default;
};

// Every file any process holds; an inode of 0 is never added.
std::set<FileID> all(const std::filesystem::path& proc = "/proc");

// The mapped files of one /proc/<pid>/maps text.
std::set<FileID> mappedFiles(std::string_view maps);

}  // namespace ombrel::OpenFiles
