// The checks every removal step passes before it moves or deletes anything: may a folder be
// offered for the Trash, does an item still lie where its path says, is it one of the
// computer's own folders, is it a per-game folder of the app, and must the removal wait
// because the game or its environment runs.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/identifiers.h"
#include "core/library_entry.h"
#include "launch/processes.h"
#include "platform/shared.h"

namespace ombrel {
struct RemovalPlan;
}

namespace ombrel::Removal {

// What the guards need to know about this computer beyond the removal's own paths.
struct HostFacts {
  std::filesystem::path home;
  // The XDG user folders (Desktop, Documents, Music… as user-dirs.dirs names them).
  std::vector<std::filesystem::path> userFolders;
  // Every mount point (/proc/self/mountinfo).
  std::vector<std::filesystem::path> mountPoints;
  // The system's temporary folders (/tmp and $TMPDIR).
  std::vector<std::filesystem::path> temporaryFolders;
  // The user the app runs as, and the owner of a path (nullopt when it can't be read).
  uid_t user = 0;
  std::function<std::optional<uid_t>(const std::filesystem::path&)> owner;

  // Read from the running system.
  static std::shared_ptr<const HostFacts> live();
  static Shared<const HostFacts>& sharedHolder();
};

// What live() reads from /proc/self/mountinfo and from user-dirs.dirs text.
std::vector<std::filesystem::path> mountPointsIn(std::string_view mountinfo);
std::vector<std::filesystem::path> userFoldersIn(std::string_view userDirs,
                                                 const std::filesystem::path& home);

// Real path when it exists, else the standardised path; trailing "/" dropped; lower-cased.
std::string comparisonPath(const std::filesystem::path& url);

// The item exists and its real location stands in the same relation to the data root as its
// written path.
bool resolvesInPlace(const std::filesystem::path& url);

// The computer's own folders that removal never moves or deletes: the root and folders
// directly in it, volume roots, the home folder and its standard folders, and on Linux also
// every mount point, the temporary folders, the XDG user folders, the home folder's
// dot-folders and any folder the user does not own. Letter case never matters.
bool isProtectedHostFolder(const std::filesystem::path& url);

// drive_c itself, its Program Files folders, users, games, gog games, programdata and
// programdata/Microsoft; at any depth windows, Common Files and Wine's own program folders
// (Internet Explorer, Windows Media Player, Windows NT…), the shared redistributables' folders
// (Microsoft.NET, dotnet, Steam, Microsoft, Windows Kits) of either Program Files,
// programdata/Microsoft/Windows and Package Cache, a user's Temp folders, Start Menu and
// AppData/*/Microsoft/Windows; a Windows
// user's own and standard folders, Documents/My Games, AppData/Local/Programs, AppData/*/
// Microsoft and Application Data/Microsoft. `parts` are those below drive_c, compared
// ignoring letter case.
bool isWindowsSystemFolder(const std::vector<std::string>& parts);

// Whether the folder may be offered for the Trash.
bool mayTrash(const std::filesystem::path& folder, bool wholeBottle, const BottleID& bottle,
              const std::vector<LibraryEntry>& others);

// A folder directly inside the games folder.
bool isPerGameFolder(const std::filesystem::path& url);

// The message saying what to quit first, or nullopt when the removal may go on.
std::optional<OmbrelError> runningRefusal(const RemovalPlan& plan,
                                          const Processes::Snapshot& running);

}  // namespace ombrel::Removal
