// The values and seams of the library's upkeep, the game settings changes, game mods and the
// game settings actions: what the model hands the settings sheet, and the outside work those
// actions do, each replaceable in tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/compat_report.h"
#include "core/game.h"
#include "core/game_library.h"
#include "core/library_entry.h"
#include "core/preferences.h"
#include "library/disk_usage.h"

namespace ombrel {

// What a compatibility scan of one library entry looks at.
struct CompatScanInput {
  std::optional<std::filesystem::path> program;
  std::optional<std::filesystem::path> folder;
  std::optional<std::int64_t> steamAppID;
  std::string title;
  bool hasMacVersion = false;
  bool operator==(const CompatScanInput&) const = default;
};

// A Steam app whose name matches a title.
struct SteamAppMatch {
  std::int64_t appID = 0;
  std::string name;
  bool exact = false;
  bool operator==(const SteamAppMatch&) const = default;
};

// The mods section's state of one game.
struct GameModsState {
  std::string gameID;
  // The stored mod-loader names, in stored order.
  std::vector<std::string> chosen;
  // Where the game's mod-loader DLLs go.
  std::vector<std::filesystem::path> folders;
  // Filled by the mods section when it looks in the folders.
  std::optional<std::vector<std::string>> found;
  // The player's own environment for the game already sets WINEDLLOVERRIDES.
  bool typedOverrides = false;

  bool hasChosen() const { return !chosen.empty(); }
  bool operator==(const GameModsState&) const = default;
};

// The outside work of these actions; each defaults to the live one.
struct UpkeepSeams {
  // Blocking: the compatibility report of a game folder and program.
  std::function<CompatReport(const CompatScanInput&)> scan;
  // Blocking: the program named `name` in the folder.
  std::function<std::optional<std::filesystem::path>(const std::string& name,
                                                     const std::filesystem::path& folder)>
      findProgram;
  // Blocking: the sizes of the entries, stamped `now`.
  std::function<std::map<GameID, DiskUsage::Measured>(const std::vector<LibraryEntry>&,
                                                      const Date& now)>
      measure;
  // Blocking: the storage report.
  std::function<DiskUsage::Report(const DiskUsage::ReportInputs&)> report;
  // Blocking: the names of the game bottle's running programs inside `folder` that the game
  // does not list yet.
  std::function<std::vector<std::string>(const Game&, const std::filesystem::path& folder)>
      programNames;
  // Blocking: puts the game's MetalFX staging in the bottle back. Throws on failure.
  std::function<void(const Game&, const std::filesystem::path& prefix,
                     const std::optional<std::filesystem::path>& engine)>
      releaseStaging;
  // Blocking: starts the program in the game's bottle and returns once it runs.
  std::function<void(const std::filesystem::path& program, const Game&, const GameLibrary&,
                     std::stop_token)>
      startProgram;
  // Blocking: points the game at the chosen program or folder. Throws on failure.
  std::function<void(const std::string& gameID, const std::filesystem::path& chosen)>
      locateProgram;
  // Blocking: opens the store's client in its bottle without a game.
  std::function<void(Store, const std::filesystem::path& engine, const Preferences&,
                     const GameLibrary&, std::stop_token)>
      openClient;
  // Blocking: Steam apps whose names match the title, best first. None until the artwork
  // service that searches the Steam store exists.
  std::function<std::vector<SteamAppMatch>(const std::string& title, int limit)> steamMatches;
  // Blocking: opens a folder in the file manager; whether one opened it.
  std::function<bool(const std::filesystem::path&)> openFolder;
  // Blocking: loads a Steam game's categories into their cache.
  std::function<void(const Game&)> warmSteamCategories;

  // Every empty seam given its live work.
  static UpkeepSeams live(UpkeepSeams given);
};

namespace detail {
// The live work of the game settings actions, for the seams left empty.
void fillActionSeams(UpkeepSeams& seams);
}  // namespace detail

}  // namespace ombrel
