// Listing the folders of a game, which are Windows folders: names are matched without regard
// to case while keeping their case on disk, a link is never followed into a folder, and a
// linked file counts only when its target is a regular file. Given a fence, every folder is
// opened below its root with no link anywhere on the way, so a folder swapped for a link
// after it was listed can't lead elsewhere. Nothing here throws.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/scan_fence.h"

namespace ombrel::FolderEntries {

struct Entry {
  enum class Kind { folder, file, link, other };

  std::string name;  // as on disk
  Kind kind = Kind::other;
  // A regular file's size, or a link's when its target is a regular file.
  std::optional<std::int64_t> size;
  // A link whose target is a regular file.
  bool linksToFile = false;

  bool isHidden() const { return name.starts_with('.'); }
};

// The entries of the folder, "." and ".." left out, in the order the system gives; nullopt
// when it can't be listed. The folder itself is opened without following a link when
// `followLink` is false. With a fence no link is followed at all, `followLink` whatever, and
// a linked file counts only when the fence resolves it to a regular file inside.
enum class FollowLink { yes, no };
std::optional<std::vector<Entry>> list(const std::filesystem::path& folder,
                                       FollowLink followLink = FollowLink::no,
                                       const std::optional<ScanFence>& fence = std::nullopt);

// Sorted by name in byte order, which for UTF-8 is code-point order.
void sortByName(std::vector<Entry>& entries);

// The entry whose name equals `name` ignoring case, with its case on disk; the first in byte
// order when several differ only in case.
std::optional<Entry> child(const std::filesystem::path& folder, std::string_view name,
                           const std::optional<ScanFence>& fence = std::nullopt);

// The path below `folder` through each named folder in turn, matched ignoring case and
// never through a link; nullopt when one is missing or is no folder.
std::optional<std::filesystem::path> subfolder(
    const std::filesystem::path& folder, const std::vector<std::string_view>& names,
    const std::optional<ScanFence>& fence = std::nullopt);

// The file at the path is a regular file (after links) the probe may open: a FIFO or a
// device could block the reader or never end.
bool isRegularFile(const std::filesystem::path& path);

// Lower-cased for comparing Windows names.
std::string folded(std::string_view name);

}  // namespace ombrel::FolderEntries
