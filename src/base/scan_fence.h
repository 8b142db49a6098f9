// Confines every path opened inside a folder the app does not own (another app's bottles,
// a folder the player chose to import from) to that folder. Paths are resolved component by
// component with symbolic links followed by the fence itself, and anything whose resolution
// leaves the root is refused. What the walk answers is then opened relative to the root's
// descriptor with every link refused, so a component swapped for a link after the walk
// can't lead outside either. Nothing here throws or logs: a refusal is an absent answer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_handle.h"

namespace ombrel {

struct ScanFence {
  // The real (link-free) absolute path of the confining folder without a trailing "/"; the
  // empty text stands for the whole disk.
  std::string root;

  // At most this many links are followed in one resolution.
  static constexpr int maxLinks = 16;

  struct Resolved {
    std::filesystem::path path;
    // The last entry walked is a folder (false for a path whose tail doesn't exist yet).
    bool isDirectory = false;
    bool operator==(const Resolved&) const = default;
  };

  // Lexical normal form of an absolute path: empty pieces and "." dropped, ".." taking away
  // the piece before it (ignored at the top), "/" when nothing is left.
  static std::string normalized(std::string_view path);

  // The parts of a normalised path below the root: empty for the root itself (or "/" when
  // the root is ""), absent for a path outside it.
  std::optional<std::vector<std::string>> relativeComponents(std::string_view path) const;

  // The path with every link inside it replaced by its target, staying inside the root. A
  // tail that doesn't exist is kept as written. Absent when the path or a link's target lies
  // outside the root, a link can't be read, more than maxLinks links are followed or a
  // regular file is used as a folder.
  std::optional<Resolved> resolve(const std::filesystem::path& url) const;

  // The resolved path when it is a real folder (not a link).
  std::optional<std::filesystem::path> folder(const std::filesystem::path& url) const;

  // The bytes of the resolved regular file (not a link) when it holds at most `limit`.
  std::optional<std::vector<std::uint8_t>> read(const std::filesystem::path& url,
                                                std::uint64_t limit) const;

  // The second half of read(): opens a path that resolve() answered, relative to the root
  // and refusing any link on the way, and reads it within the limit.
  std::optional<std::vector<std::uint8_t>> readResolved(const std::filesystem::path& resolved,
                                                        std::uint64_t limit) const;

  // Opens a path below the root for reading without blocking, refusing any link on the way
  // (the last part included); a closed handle when refused. The caller checks what it got,
  // or passes O_DIRECTORY in `extraFlags` to have anything but a folder refused.
  FileHandle openNoLinks(const std::filesystem::path& path, int extraFlags = 0) const;

  bool operator==(const ScanFence&) const = default;
};

}  // namespace ombrel
