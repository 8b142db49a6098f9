// Small questions about other apps' folders that the import offers and the chosen-folder scan
// ask: where CrossOver and the Quarlo launcher keep their bottles, a folder's subfolders,
// whether a Battle.net game is the mainland China edition, which region the Quarlo launcher
// recorded, what to watch for changes, and the refusal of a folder of the app's own data.
// They only read, and never throw.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/scan_fence.h"

namespace ombrel::ImportSources {

// OMBREL_CROSSOVER_BOTTLES when it is an absolute path, else CrossOver's bottles folder in
// the user's home folder (~/.cxoffice).
std::filesystem::path crossOverRoot();
// OMBREL_QUARLO_ROOT when it is an absolute path, else the launcher's folder in the user's
// home folder.
std::filesystem::path quarloRoot();

// Lower-case file names found only in the mainland China edition of a Battle.net game.
const std::set<std::string>& chinaMarkers();

// The folder's subfolders that aren't hidden, in the order the player reads names; a link is
// no subfolder.
std::vector<std::filesystem::path> subfolders(const std::filesystem::path& folder);

// The folder holds a China-edition marker, in any letter case.
bool hasChinaMarker(const std::filesystem::path& folder);

// True when the game folder or one of its direct subfolders holds a China-edition marker;
// absent otherwise (which never means the global edition). With a fence, only folders it
// admits are looked into.
std::optional<bool> isChinaEdition(const std::filesystem::path& folder,
                                   const std::optional<ScanFence>& fence);

// Whether the "battlenet_region" of the folder's state.json is "cn" (any letter case); absent
// when the file or the member can't be read.
std::optional<bool> isChinaRegion(const std::filesystem::path& folder);

// The CrossOver root, then what Steam and Battle.net discovery read in each CrossOver
// bottle, the Quarlo launcher's prefix and the app's own three store bottles.
std::vector<std::filesystem::path> stampInputs(const std::filesystem::path& bottles);

// Shown when the player picks a folder of the app's own data to import from.
std::string ownDataRefusal();

}  // namespace ombrel::ImportSources
