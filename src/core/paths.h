// The data root and every standing folder and file under it. Folder paths carry no
// trailing separator. Apart from runtimesPrefix() and createFolders(), every getter is
// path arithmetic only: nothing is created or tested on disk.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ombrel {

class BottleID;
enum class Store;

}  // namespace ombrel

namespace ombrel::Paths {

// The data root: OMBREL_DATA_ROOT when set and not empty, otherwise the product's folder
// in the user's data home. Worked out once per process, on first use.
std::filesystem::path dataRoot();

// Works the data root out from the environment. Stops the process with a message on
// standard error when OMBREL_DATA_ROOT is set to a path that does not begin with "/".
std::filesystem::path resolveDataRoot();

// For tests only: forgets the worked-out data root, so the next dataRoot() reads the
// environment again.
void resetDataRootForTesting();

// The data root followed by one folder or file name. Names come from callers and may
// come from outside data, so a name that is empty, ".", "..", or holds "/" or a NUL
// is refused with an OmbrelError rather than allowed to point elsewhere.
std::filesystem::path folder(std::string_view name);
std::filesystem::path file(std::string_view name);
// The data root, then `folder`, then `name`.
std::filesystem::path item(std::string_view name, std::string_view folder);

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
std::filesystem::path logs();
std::filesystem::path sessionLogs();
std::filesystem::path downloads();
std::filesystem::path art();
std::filesystem::path home();
std::filesystem::path tmp();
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
