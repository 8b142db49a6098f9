#include "compat/folder_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/unicode.h"

namespace ombrel::FolderEntries {

namespace {

Entry::Kind kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return Entry::Kind::folder;
  if (S_ISREG(mode)) return Entry::Kind::file;
  if (S_ISLNK(mode)) return Entry::Kind::link;
  return Entry::Kind::other;
}

}  // namespace

std::optional<std::vector<Entry>> list(const std::filesystem::path& folder, FollowLink followLink) {
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;
  if (followLink == FollowLink::no) flags |= O_NOFOLLOW;
  int handle = ::open(folder.c_str(), flags);
  if (handle < 0) return std::nullopt;
  DIR* directory = ::fdopendir(handle);
  if (directory == nullptr) {
    ::close(handle);
    return std::nullopt;
  }
  std::vector<Entry> entries;
  while (dirent* item = ::readdir(directory)) {
    std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    Entry entry;
    entry.name = std::string(name);
    struct stat info {};
    if (::fstatat(handle, item->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
      entry.kind = kindOf(info.st_mode);
      if (entry.kind == Entry::Kind::file) entry.size = static_cast<std::int64_t>(info.st_size);
      if (entry.kind == Entry::Kind::link) {
        struct stat target {};
        if (::fstatat(handle, item->d_name, &target, 0) == 0 && S_ISREG(target.st_mode)) {
          entry.linksToFile = true;
          entry.size = static_cast<std::int64_t>(target.st_size);
        }
      }
    }
    entries.push_back(std::move(entry));
  }
  ::closedir(directory);
  return entries;
}

void sortByName(std::vector<Entry>& entries) {
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
}

std::optional<Entry> child(const std::filesystem::path& folder, std::string_view name) {
  std::optional<std::vector<Entry>> entries = list(folder);
  if (!entries) return std::nullopt;
  sortByName(*entries);
  const std::string wanted = folded(name);
  for (Entry& entry : *entries) {
    if (folded(entry.name) == wanted) return std::move(entry);
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> subfolder(const std::filesystem::path& folder,
                                               const std::vector<std::string_view>& names) {
  std::filesystem::path current = folder;
  for (std::string_view name : names) {
    std::optional<Entry> next = child(current, name);
    if (!next || next->kind != Entry::Kind::folder) return std::nullopt;
    current /= next->name;
  }
  return current;
}

bool isRegularFile(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string folded(std::string_view name) {
  bool ascii = std::all_of(name.begin(), name.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) return Unicode::lowercased(name);
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace ombrel::FolderEntries
