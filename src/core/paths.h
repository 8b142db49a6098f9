// The standing folders and files under the data root that belong to bottles, games, stores
// and runtimes. Folder paths carry no trailing separator. Apart from runtimesPrefix() and
// createFolders(), every getter is path arithmetic only: nothing is created or tested on disk.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/paths.h"

namespace ombrel {

class BottleID;
enum class Store;

}  // namespace ombrel

namespace ombrel::Paths {

std::filesystem::path runtimes();
// runtimes/<version>; nullopt for a version that is not one path component (empty, ".",
// "..", or holding "/" or a NUL), which must never name a folder.
std::optional<std::filesystem::path> runtime(std::string_view version);
// The real path of the runtimes folder (links resolved) followed by "/", or the
// unresolved path followed by "/" while the folder does not exist. Worked out on every
// call.
std::string runtimesPrefix();

std::filesystem::path bottles();
// bottles/<bottle id>
std::filesystem::path bottle(const BottleID& id);
// A store client's own bottle: bottles/<the store's bottle id>.
std::filesystem::path storeBottle(Store store);
// <folder>/<bottle id>, for the folders kept per bottle.
std::filesystem::path item(const BottleID& id, FixedName folder);
std::filesystem::path downloads();
std::filesystem::path art();
std::filesystem::path home();
std::filesystem::path metadata();

std::filesystem::path games();
// games/<slug> for a game's id (or title): the name lower-cased, every character other than
// a-z and 0-9 replaced by "-" one for one. The slug stands alone only where it can be read
// back to the one name it came from: a name of a-z, 0-9 and single hyphens, or such a name
// behind a game id's prefix and ":" ("steam:620" gives steam-620). Any other name gets "--"
// and the first 8 hexadecimal digits of its SHA-256 appended ("epic:abc_def" gives
// epic-abc-def--d33cf4f7), so that two names never share a folder.
std::filesystem::path game(std::string_view title);

// stores/<the store's raw value>
std::filesystem::path store(Store store);
// stores/<store id>/cache; nullopt for an id that is not one path component.
std::optional<std::filesystem::path> storeCache(std::string_view storeID);
// The same for a bottle's id, which is always one safe component.
std::filesystem::path storeCache(const BottleID& id);

std::filesystem::path dxmt();
// dxmt/<name>.conf; nullopt for a name that is not one path component.
std::optional<std::filesystem::path> dxmtConfig(std::string_view name);
// The same for a bottle's id.
std::filesystem::path dxmtConfig(const BottleID& id);
std::filesystem::path dxmtSharedConfig();

std::filesystem::path settingsFile();
std::filesystem::path libraryFile();
std::filesystem::path playtimeFile();
std::filesystem::path savesFile();
std::filesystem::path playedPrograms();
std::filesystem::path firstRunMarker();

// Beside the data root: its name followed by " Saves".
std::filesystem::path savesFolder();
// Beside `folder` (standardised): its name followed by " Saves".
std::filesystem::path savesFolder(const std::filesystem::path& beside);

// Creates the data root and its standing folders (0700), then marks the re-creatable
// ones as excluded from backups. Throws std::filesystem::filesystem_error on the first
// folder that cannot be made; folders made before it stay. Safe to call again.
void createFolders();

}  // namespace ombrel::Paths
