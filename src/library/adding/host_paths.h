// Where an added game lives, stored so it is found again: a path inside its bottle, or an
// absolute path with a bookmark; the library entry of an added program and its number.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/date.h"
#include "core/compat_report.h"
#include "core/identifiers.h"
#include "core/library_entry.h"
#include "core/library_file.h"
#include "core/tuning_profile.h"

namespace ombrel::AddGame {

struct Resolved {
  std::filesystem::path url;
  // A fresh path to store instead, when the place was found through the bookmark.
  std::optional<HostPath> updated;
  bool operator==(const Resolved&) const = default;
};

// Inside the bottle's folder (real paths compared exactly: Linux names differ by case) a
// path relative to it; anywhere else the absolute path with a bookmark.
HostPath hostPath(const std::filesystem::path& url, const std::optional<BottleID>& bottle);

std::optional<Resolved> resolve(const HostPath& path, const BottleID& bottle);

GameID newGameID();

LibraryEntry entry(const GameID& id, const std::string& title, const std::filesystem::path& exe,
                   const std::filesystem::path& installDir, const BottleID& bottle,
                   const std::vector<std::string>& arguments,
                   const std::optional<std::filesystem::path>& workingDirectory,
                   const std::optional<CompatReport>& compat, Date addedAt);

// The largest number of any profile or entry plus 1; 1 when there is none.
std::int64_t nextNumber(const LibraryFile& library, const std::vector<TuningProfile>& profiles);

std::optional<std::filesystem::path> realPath(const std::filesystem::path& url);

// The part of `path` strictly below `folder`, without a leading "/": the standardised paths
// first, then the real ones, compared exactly (Linux names that differ by case are other
// files). Nothing when the path is not inside.
std::optional<std::string> exactRelativePath(const std::filesystem::path& path,
                                             const std::filesystem::path& folder);
// The real path of the longest existing ancestor followed by the missing parts.
std::string canonicalPath(const std::filesystem::path& url);

}  // namespace ombrel::AddGame
