/*
 * Lists a folder through an open descriptor and finds names in it regardless of case. `list` does
 * the reading: it opens the folder, asks for each entry's kind relative to that descriptor, and
 * looks behind a link only to learn whether it ends at a regular file. `child` searches one such
 * listing and `subfolder` repeats `child` for each name. No state is kept between calls, so every
 * lookup reads the disk again.
 */
#include "compat/folder_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/unicode.h"
#include "platform/file_handle.h"

namespace ombrel::FolderEntries {

namespace {

// `list` passes the mode of the entry itself, not of a link's target, which is why a link shows up
// here as a link.
Entry::Kind kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return Entry::Kind::folder;
  if (S_ISREG(mode)) return Entry::Kind::file;
  if (S_ISLNK(mode)) return Entry::Kind::link;
  return Entry::Kind::other;
}

// The folder opened for listing: through the fence when there is one.
FileHandle openFolder(const std::filesystem::path& folder, FollowLink followLink,
                      const std::optional<ScanFence>& fence) {
  if (fence) return fence->openNoLinks(folder, O_DIRECTORY);
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;
  // Makes the open fail when the last part of the path is a link; links earlier in the path are
  // still followed.
  if (followLink == FollowLink::no) flags |= O_NOFOLLOW;
  return FileHandle(::open(folder.c_str(), flags));
}

// The size of the regular file a link leads to, if it does. Through a fence the link is
// resolved by the fence and its answer opened with no link on the way.
std::optional<std::int64_t> linkedFileSize(int folder, const std::filesystem::path& folderPath,
                                           const char* name,
                                           const std::optional<ScanFence>& fence) {
  struct stat target {};
  if (fence) {
    auto resolved = fence->resolve(folderPath / name);
    if (!resolved) return std::nullopt;
    FileHandle file = fence->openNoLinks(resolved->path);
    // Asks the opened file, so the size and type belong to what was opened even if the path
    // changes in between.
    if (!file || ::fstat(file.fd(), &target) != 0) return std::nullopt;
  } else if (::fstatat(folder, name, &target, 0) != 0) {
    // Without AT_SYMLINK_NOFOLLOW the call goes through the link, so a dangling one fails here.
    return std::nullopt;
  }
  if (!S_ISREG(target.st_mode)) return std::nullopt;
  return static_cast<std::int64_t>(target.st_size);
}

}  // namespace

// Tells a folder that can't be opened (nullopt) from an empty one (an empty vector).
std::optional<std::vector<Entry>> list(const std::filesystem::path& folder, FollowLink followLink,
                                       const std::optional<ScanFence>& fence) {
  FileHandle opened = openFolder(folder, followLink, fence);
  if (!opened) return std::nullopt;
  DIR* directory = ::fdopendir(opened.fd());
  if (directory == nullptr) return std::nullopt;
  // From here `directory` owns the descriptor and `closedir` closes it; without the release it
  // would be closed twice. `handle` stays usable until then. When `fdopendir` fails, `opened`
  // still owns it and closes it.
  const int handle = opened.release();
  std::vector<Entry> entries;
  while (dirent* item = ::readdir(directory)) {
    std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    Entry entry;
    entry.name = std::string(name);
    struct stat info {};
    // Looks the name up in the opened folder, so a folder renamed or replaced meanwhile makes no
    // difference. If this fails, the entry is still listed, with kind `other` and no size.
    if (::fstatat(handle, item->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
      entry.kind = kindOf(info.st_mode);
      if (entry.kind == Entry::Kind::file) entry.size = static_cast<std::int64_t>(info.st_size);
      if (entry.kind == Entry::Kind::link) {
        if (auto size = linkedFileSize(handle, folder, item->d_name, fence)) {
          entry.linksToFile = true;
          entry.size = *size;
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

std::optional<Entry> child(const std::filesystem::path& folder, std::string_view name,
                           const std::optional<ScanFence>& fence) {
  std::optional<std::vector<Entry>> entries = list(folder, FollowLink::no, fence);
  if (!entries) return std::nullopt;
  // Sorting first settles which entry wins: of "Data" and "data" it is "Data", since capitals come
  // first in byte order.
  sortByName(*entries);
  const std::string wanted = folded(name);
  for (Entry& entry : *entries) {
    if (folded(entry.name) == wanted) return std::move(entry);
  }
  return std::nullopt;
}

// With no names the folder comes back as given, without a look at the disk.
std::optional<std::filesystem::path> subfolder(const std::filesystem::path& folder,
                                               const std::vector<std::string_view>& names,
                                               const std::optional<ScanFence>& fence) {
  std::filesystem::path current = folder;
  for (std::string_view name : names) {
    std::optional<Entry> next = child(current, name, fence);
    // A link has its own kind, so one that leads to a folder ends the search too.
    if (!next || next->kind != Entry::Kind::folder) return std::nullopt;
    // Appends the name as on disk, which a case-sensitive file system needs for the next step.
    current /= next->name;
  }
  return current;
}

// Only asks for the type and doesn't open the file, so the check itself can't block on a FIFO.
bool isRegularFile(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Plain ASCII names are lowered byte by byte, independent of the locale; a single byte from 0x80
// up sends the whole name to the Unicode routine.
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
