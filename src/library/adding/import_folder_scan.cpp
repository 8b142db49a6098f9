/*
 * Turns a chosen folder into two lists, the games that can be brought over and those the app
 * already has. scanFolder() resolves the folder, refuses the app's own data by path and by file
 * identity, then walks it for prefixes and collects the offers of each behind one fence around the
 * resolved path. The installed games are read once before the loop, so the prefixes are all judged
 * against the same snapshot. The lists are reduced to one entry per game only after the last
 * prefix.
 */
#include "library/adding/import_folder_scan.h"

#include <sys/stat.h>

#include <set>

#include "base/brand.h"
#include "base/error.h"
#include "base/scan_fence.h"
#include "core/localizer.h"
#include "library/adding/host_paths.h"
#include "library/adding/import_destinations.h"
#include "library/adding/import_offers.h"
#include "library/adding/import_probes.h"

namespace ombrel::ImportSources {

namespace fs = std::filesystem;

namespace {

bool isWithin(const std::string& path, const std::string& folder) {
  const std::string chosen = ScanFence::normalized(path);
  const std::string own = ScanFence::normalized(folder);
  // Adding a slash to "/" would give "//", which no normalized path below it starts with.
  if (own == "/") return true;
  // The added slash keeps neighbours apart: "/data/app" covers "/data/app/x" but not
  // "/data/apple".
  return chosen == own || chosen.starts_with(own + "/");
}

// The chosen folder or one above it is the app's own folder as the file system knows it,
// which also catches a bind mount or another spelling of it.
bool isWithinByIdentity(const std::string& chosen, const std::string& folder) {
  struct stat own {};
  if (::stat(folder.c_str(), &own) != 0) return false;
  fs::path current = folderURL(chosen);
  for (;;) {
    struct stat here {};
    // Inode numbers repeat between volumes, so the device has to match too. A folder that can't be
    // examined is passed over and the climb goes on.
    if (::stat(current.c_str(), &here) == 0 && here.st_dev == own.st_dev &&
        here.st_ino == own.st_ino) {
      return true;
    }
    // The root has been compared by now, and its parent is itself, so climbing further would never
    // end.
    if (!current.has_relative_path()) return false;
    current = current.parent_path();
  }
}

}  // namespace

std::optional<std::string> realPath(const fs::path& folder) {
  const auto real = AddGame::realPath(folder);
  if (!real) return std::nullopt;
  return real->string() == "/" ? std::string() : real->string();
}

fs::path folderURL(const std::string& path) {
  return path.empty() ? fs::path("/") : fs::path(path);
}

FolderScan scanFolder(const fs::path& folder, const std::optional<std::string>& app,
                      const fs::path& bottles, const fs::path& dataRoot, const CompatDB& compat,
                      const WinePrefixFinder::Limits& limits,
                      const std::function<bool()>& isCancelled, const DiskSpace& disk) {
  const std::optional<std::string> chosen = realPath(folder);
  if (!chosen) {
    throw OmbrelError(localized("%@ can\u2019t find that folder any more. Choose it again.",
                                "Shown when a folder chosen to import from has gone",
                                {Brand::name}));
  }
  // isWithin() compares text and the chosen path is already resolved, so the app's folders are put
  // in canonical form as well.
  const std::vector<std::string> own = {AddGame::canonicalPath(dataRoot),
                                        AddGame::canonicalPath(bottles)};
  for (const std::string& ownFolder : own) {
    if (isWithin(folderURL(*chosen).string(), ownFolder) ||
        isWithinByIdentity(*chosen, ownFolder)) {
      throw OmbrelError(ownDataRefusal());
    }
  }

  // The loop above refuses a choice inside the app's data; both folders are handed to the walk for
  // the opposite case, a choice that contains them.
  const WinePrefixFinder::Result walk =
      WinePrefixFinder::find(*chosen, {fs::path(own[0]), fs::path(own[1])}, limits, isCancelled);
  const InstalledGames installed = installedGames(bottles);
  const ScanFence fence{*chosen};
  // Calling an empty std::function throws, so a caller that passed none counts as never
  // cancelling.
  const auto cancelled = [&] { return isCancelled && isCancelled(); };

  std::vector<ImportCandidate> bring;
  std::vector<ImportCandidate> have;
  for (const WinePrefixFinder::Prefix& prefix : walk.prefixes) {
    if (cancelled()) throw CancellationError();
    const auto source = ImportCandidate::Source::folder(app, prefix.trail, prefix.url);
    PrefixOffers found = offers(prefix.url, source, installed, bottles, compat, fence, disk);
    bring.insert(bring.end(), found.bring.begin(), found.bring.end());
    have.insert(have.end(), found.have.begin(), found.have.end());
  }
  // Catches a cancellation during the last prefix, or during a walk that found none, before a
  // result is built.
  if (cancelled()) throw CancellationError();

  FolderScan scan;
  scan.candidates = deduplicated(bring);
  std::set<std::string> offered;
  for (const ImportCandidate& candidate : scan.candidates)
    offered.insert(candidate.gameID.rawValue);
  // A game can be on offer in one prefix and already here according to another; it is then listed
  // only as a candidate.
  std::erase_if(have, [&](const ImportCandidate& candidate) {
    return offered.contains(candidate.gameID.rawValue);
  });
  scan.alreadyHere = deduplicated(have);
  scan.prefixes = static_cast<std::int64_t>(walk.prefixes.size());
  scan.partial = walk.partial;
  return scan;
}

}  // namespace ombrel::ImportSources
