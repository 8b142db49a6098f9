// The games a Battle.net client installed in a bottle, from the agent's product database (a
// protocol-buffers file read without a schema) and Overwatch's usual folder, each reported as
// a discovered game with its program. No state, no cache, no log, no errors.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/scan_fence.h"
#include "core/discovered_game.h"
#include "core/identifiers.h"

namespace ombrel::BattlenetDiscovery {

// Relative to the bottle's folder.
inline constexpr std::string_view productDatabase =
    "drive_c/ProgramData/Battle.net/Agent/product.db";
// Looked at when the database doesn't list Overwatch.
inline constexpr std::string_view knownFolder = "drive_c/Program Files (x86)/Overwatch";
// Where Battle.net installs games by default; only a rescan input.
inline constexpr std::string_view programFiles = "drive_c/Program Files (x86)";
// The largest product database read through a fence.
inline constexpr std::uint64_t readLimit = 4'194'304;

// Product codes and install ids of database entries that are never games.
const std::set<std::string>& skippedCodes();

// One install record of the product database.
struct Install {
  std::optional<std::string> uid;
  std::optional<std::string> code;
  // With a drive letter.
  std::string windowsPath;
  // Two letters in lower case.
  std::optional<std::string> playRegion;
  bool operator==(const Install&) const = default;
};

// Sorted by title (localised, without regard to case); stable for equal titles.
std::vector<DiscoveredGame> games(const std::filesystem::path& bottle,
                                  const BottleID& bottleID = BottleID::battlenet(),
                                  const std::optional<ScanFence>& fence = std::nullopt);

// The product database and the default games folder, whose stamps decide a rescan.
std::vector<std::filesystem::path> sources(const std::filesystem::path& bottle);

// In file order; empty for bytes that don't parse.
std::vector<Install> installs(std::span<const std::uint8_t> database);

// The play regions the database names ("cn" marks the mainland-China edition).
std::set<std::string> playRegions(const std::filesystem::path& bottle,
                                  const std::optional<ScanFence>& fence = std::nullopt);

}  // namespace ombrel::BattlenetDiscovery

template <>
struct std::hash<ombrel::BattlenetDiscovery::Install> {
  std::size_t operator()(const ombrel::BattlenetDiscovery::Install& install) const noexcept;
};
