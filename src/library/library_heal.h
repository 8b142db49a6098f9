// Follows games added from folders outside the bottles whose folder was moved or renamed:
// the program's bookmark finds it again, and the entry's program, install folder and
// working folder are rewritten to the new place. Keeps no state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/identifiers.h"
#include "core/library_file.h"
#include "platform/shared.h"

namespace ombrel {

// Finds a file again after it moved, through the app's one bookmark form (core/bookmark.h);
// a seam so tests can hand in their own.
class Bookmarks {
 public:
  virtual ~Bookmarks() = default;
  // A bookmark of an existing file; nullopt when none can be made.
  virtual std::optional<std::vector<std::uint8_t>> make(const std::filesystem::path& file) const;
  // Where the bookmarked file is now, without mounting anything; nullopt when it is gone.
  virtual std::optional<std::filesystem::path> resolve(const std::vector<std::uint8_t>& bookmark,
                                                       const std::filesystem::path& stored) const;

  static std::shared_ptr<const Bookmarks> shared();
  static Shared<const Bookmarks>& sharedHolder();
};

namespace LibraryHeal {

struct Resolved {
  std::filesystem::path url;
  // A new stored form when the old one no longer holds.
  std::optional<HostPath> updated;
  bool operator==(const Resolved&) const = default;
};
using Resolve = std::function<std::optional<Resolved>(const HostPath&, const BottleID&)>;

struct Move {
  GameID id;
  HostPath oldExe;
  HostPath exe;
  std::optional<HostPath> installDir;
  std::optional<HostPath> workingDirectory;
  bool operator==(const Move&) const = default;
};

// The file at its stored path; else, for an outside path with a bookmark, where the
// bookmark leads, with an updated path and a fresh bookmark.
std::optional<Resolved> defaultResolve(const HostPath& path, const BottleID& bottle);

std::vector<Move> moves(const LibraryFile& file, const std::set<GameID>& ids,
                        const Resolve& resolve);
void apply(const std::vector<Move>& moves, LibraryFile& file);

// A path inside a Trash: ".Trash", ".Trashes", ".Trash-<uid>" or ~/.local/share/Trash.
bool isInTrash(const std::filesystem::path& url);

// The new install folder for a program found at `exe` that lay at `relativePath` below
// its old one.
std::filesystem::path movedInstallFolder(const std::filesystem::path& exe,
                                         const std::string& relativePath);

// Inside the bottle's folder: relative to it; elsewhere: absolute, with a fresh bookmark.
HostPath hostPath(const std::filesystem::path& location, const BottleID& bottle);

}  // namespace LibraryHeal

}  // namespace ombrel
