// The standing folders and files under the data root that belong to bottles, games, stores
// and runtimes. Folder paths carry no trailing separator. Apart from runtimesPrefix() and
// createFolders(), every getter is path arithmetic only: nothing is created or tested on disk.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/paths.h"

namespace ombrel {

class BottleID;
enum class Store;

}  // namespace ombrel

namespace ombrel::Paths {

std::filesystem::path runtimes();
// runtimes/<version>
std::filesystem::path runtime(std::string_view version);
// The real path of the runtimes folder (links resolved) followed by "/", or the
// unresolved path followed by "/" while the folder does not exist. Worked out on every
// call.
std::string runtimesPrefix();

std::filesystem::path bottles();
// bottles/<bottle id>
std::filesystem::path bottle(const BottleID& id);
// A store client's own bottle: bottles/<the store's bottle id>.
std::filesystem::path storeBottle(Store store);
std::filesystem::path downloads();
std::filesystem::path art();
std::filesystem::path home();
std::filesystem::path metadata();

std::filesystem::path games();
// games/<slug>: the title lower-cased, every character other than a-z and 0-9 replaced by
// "-" one for one; "game" when the title is empty.
std::filesystem::path game(std::string_view title);

// stores/<the store's raw value>
std::filesystem::path store(Store store);
// stores/<store id>/cache
std::filesystem::path storeCache(std::string_view storeID);

std::filesystem::path dxmt();
// dxmt/<name>.conf
std::filesystem::path dxmtConfig(std::string_view name);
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
