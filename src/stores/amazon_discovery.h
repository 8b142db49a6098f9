// Amazon Games' installs in its bottle: the rows of the client's SQLite install database
// under each Windows user's profile, each game's "fuel.json" naming its launch program.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/discovered_game.h"
#include "stores/sqlite_snapshot.h"

namespace ombrel::AmazonDiscovery {

inline constexpr std::string_view databasePath =
    "AppData/Local/Amazon Games/Data/Games/Sql/GameInstallInfo.sqlite";
inline constexpr std::string_view table = "DbSet";
inline constexpr std::string_view defaultUser = "player";

struct Install {
  std::string id;
  std::optional<std::string> title;
  std::string windowsPath;
  bool installed = true;

  static std::optional<Install> fromRow(const SQLiteSnapshot::Row& row);

  bool operator==(const Install&) const = default;
};

// A column's text trimmed of spaces and tabs; none when absent, null or blank.
std::optional<std::string> text(std::string_view column, const SQLiteSnapshot::Row& row);

// The database of every profile (hidden names left out, "player" always among them), by name.
std::vector<std::filesystem::path> databases(const std::filesystem::path& bottle);
// The first install of each id (ignoring case), installed or not.
std::vector<Install> installs(const std::filesystem::path& bottle);
// The "main" "command" of a fuel.json, keys in any case.
std::optional<std::string> program(const std::vector<std::uint8_t>& fuel);

std::vector<DiscoveredGame> games(const std::filesystem::path& bottle, const BottleID& bottleID);
// The users folder, then for each database its folder, the file and its log.
std::vector<std::filesystem::path> inputs(const std::filesystem::path& bottle);

}  // namespace ombrel::AmazonDiscovery
