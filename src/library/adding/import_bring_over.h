// Bringing a game over from another Wine app: its folder is copied into the app's own bottle
// of its store, where that store installs games, under a hidden working name and moved into
// place in one step; a Steam game also gets Steam's record of it beside its library. The
// other app's files are only read, and only through a fence around the other app's folder:
// the game folder and the record are opened once, refusing links that lead out, and copied
// from what was opened.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>

#include "base/progress.h"
#include "core/discovered_game.h"
#include "core/identifiers.h"
#include "core/store.h"
#include "library/adding/import_candidate.h"
#include "library/adding/import_copy_run.h"
#include "library/adding/import_destinations.h"
#include "platform/disk_space.h"
#include "platform/file_lock.h"

namespace ombrel::ImportSources {

// Free space a failed copy may leave before the failure counts as a full disk.
inline constexpr std::int64_t diskFullBelow = 1'000'000'000;

// Whether the store's own bottle has been set up.
bool storeBottleIsReady(Store store);

// What tests replace.
struct BringOverSeams {
  CopyRunSeams copy;
  // Removes what an earlier attempt left under this attempt's working names.
  std::function<void(const std::filesystem::path&)> clearEarlier;
  // Keeps two bring-overs to one destination apart; FileLocking::shared() when empty.
  std::shared_ptr<FileLocking> locking;
};

// Brings the game over and returns its game id once its folder (and, for Steam, its app
// manifest) is in place. Refuses, with an OmbrelError and nothing written, when the store's
// bottle isn't set up, the game is already there, its folder is gone (or its folder or
// record can't be opened inside the fence) or there is too little room. Any later failure removes
// what this attempt made before it leaves; one that comes from a full disk leaves as
// ReadinessBlocked with the free and needed bytes, and is logged. A bring-over to a destination
// that another one is working on waits for it (and is then refused as already there when that one
// succeeded). Stop cancels the copy (CancellationError, after the same clean-up).
GameID bringOver(const ImportCandidate& candidate,
                 const std::filesystem::path& bottles = defaultBottles(),
                 const DiskSpace& disk = DiskSpace(),
                 const std::function<bool(Store)>& isReady = storeBottleIsReady,
                 const ProgressCallback& progress = {}, std::stop_token stop = {},
                 const BringOverSeams& seams = {});

// The candidate with its size measured when it had none.
ImportCandidate measured(ImportCandidate candidate);

// The game as its store's discovery will see it once it has been brought over.
DiscoveredGame discoveredGame(const ImportCandidate& candidate,
                              const std::filesystem::path& bottles = defaultBottles());

}  // namespace ombrel::ImportSources
