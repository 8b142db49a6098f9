// Scans a folder the player chose for other apps' Wine prefixes and the games in them that
// can be brought over. A folder of the app's own data is refused and skipped, and every read
// stays inside the chosen folder's real path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "library/adding/import_candidate.h"
#include "library/adding/wine_prefix_finder.h"
#include "platform/disk_space.h"

namespace ombrel {

struct CompatDB;

namespace ImportSources {

struct FolderScan {
  // Games that can be brought over, one per game.
  std::vector<ImportCandidate> candidates;
  // Games the app already has that aren't among the candidates, one per game.
  std::vector<ImportCandidate> alreadyHere;
  // How many prefixes the walk found.
  std::int64_t prefixes = 0;
  // The walk stopped at one of its limits.
  bool partial = false;

  bool operator==(const FolderScan&) const = default;
};

// Throws OmbrelError for a folder that is gone or belongs to the app's own data, and
// CancellationError when `isCancelled` answers true before a prefix or at the end.
FolderScan scanFolder(const std::filesystem::path& folder, const std::optional<std::string>& app,
                      const std::filesystem::path& bottles, const std::filesystem::path& dataRoot,
                      const CompatDB& compat,
                      const WinePrefixFinder::Limits& limits = WinePrefixFinder::Limits::standard,
                      const std::function<bool()>& isCancelled = {},
                      const DiskSpace& disk = DiskSpace());

// The real path with links resolved, "" for "/"; none when it can't be resolved.
std::optional<std::string> realPath(const std::filesystem::path& folder);

// The folder of a path text, "/" for "".
std::filesystem::path folderURL(const std::string& path);

}  // namespace ImportSources

}  // namespace ombrel
