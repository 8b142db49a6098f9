// The data root's folders: every folder the app lists, fills, chmods or empties at a fixed
// place below the data root. Code opens them from here, as the app's own (no link on the way,
// this user's, a plain folder), and works them through the held handle, never by path. A
// folder the app starts to use at a fixed place is added here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/file_handle.h"
#include "platform/own_folder.h"

namespace ombrel {

enum class DataFolder : std::uint8_t {
  logs,
  inputStats,
  systemReports,
  frameSummaries,
  sessionLogs,
  crashPayloads,
  performance,
  hudLogs,
  tuningLogs,
  tmp,
  diagnostics,
  reportPreview,
  downloads,
  feedDownloads,
  componentDownloads,
  feeds,
  runtimes,
  bottles,
  bottle,  // per bottle
  stores,
  storeFolder,  // per bottle
  storeCache,   // per bottle
  community,
  keychain,
  dxmt,
  art,
  artIcons,
  metadata,
  games,
  home,
  registry,
  gameEnv,
  gameEnvBottle,  // per bottle
  settingsBackup,
  settingsBackupBottle,  // per bottle
  tuningSessions,
  demoSteam,
};

namespace DataFolders {

// Stands in the place of a table row for the component each bottle (or store bottle) gives.
inline constexpr std::string_view perBottle = "<bottle>";

struct Row {
  DataFolder folder;
  // Below the data root, "/"-separated; a component perBottle is the bottle's id.
  std::string_view place;
  // What lies below the folder is Wine's and the game's, with links of their own (a bottle's
  // drive and user folders): reads there follow links as reads of foreign folders do.
  bool holdsForeignTree = false;
};

// Every row, each folder after the folders above it.
std::span<const Row> table();
const Row& row(DataFolder folder);
// Whether the row's place holds perBottle.
bool isPerBottle(DataFolder folder);

// The folder's path, for texts and for the environment handed to the games. For a per-bottle
// folder, the bottle's id fills its place; an id that is not one plain component gives none.
std::filesystem::path path(DataFolder folder);
std::optional<std::filesystem::path> path(DataFolder folder, std::string_view bottle);

// Opens the folder as the app's own, every step below the data root refused when it is a link
// (ELOOP), another user's (EPERM) or not a folder (ENOTDIR). With Create::yes missing steps are
// made 0700. A per-bottle folder opened without its bottle, or the other way round, fails with
// EINVAL.
std::optional<FileHandle> open(DataFolder folder, OwnFile::Create create, std::error_code& error);
std::optional<FileHandle> open(DataFolder folder, std::string_view bottle, OwnFile::Create create,
                               std::error_code& error);

// The entries of a folder of the table (not a per-bottle one), listed through its held handle;
// none when it is missing or refused.
std::vector<OwnFile::FolderEntry> entries(DataFolder folder);

// Opens a folder given by its path: a folder of the table through its row, a folder below one
// through the row's held handle (every step below it refused when it is a link); a path of the
// data root that lies in no row's folder (the data root itself among them) is refused with
// EINVAL. A folder outside the data root is opened as Paths::ownFolder does (only the folder
// itself held to the app's rules).
std::optional<FileHandle> openPath(const std::filesystem::path& folder, OwnFile::Create create,
                                   std::error_code& error);

// Runs with the folder's path each time openPath has held a folder, before its caller works in
// it: where a test swaps the folder's name for a link, which no later step may go through.
// Empty in the app.
void setHeldHook(std::function<void(const std::filesystem::path& folder)> hook);

// Writes name in the folder through its held handle, the folder opened as openPath does, made
// when missing and made owner-only (0700) when it was there already: a cache of the app's own.
// Throws std::filesystem::filesystem_error.
void writeOwnerOnly(const std::filesystem::path& folder, std::string_view name,
                    std::string_view bytes);

// The row a path of the data root lies in (the deepest), with the path below that folder; none
// for a path outside the data root or in no row's folder.
struct Found {
  const Row* row = nullptr;
  std::filesystem::path below;
};
std::optional<Found> find(const std::filesystem::path& path);

}  // namespace DataFolders
}  // namespace ombrel
