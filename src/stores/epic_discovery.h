// The Epic Games Launcher's installs in its bottle: one JSON manifest per installed app in
// the launcher's data folder; add-ons and non-executables are left out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/discovered_game.h"

namespace ombrel::EpicDiscovery {

inline constexpr std::string_view manifestsPath =
    "drive_c/ProgramData/Epic/EpicGamesLauncher/Data/Manifests";

struct Manifest {
  std::string appName;
  std::optional<std::string> displayName;
  // A Windows path.
  std::string installLocation;
  // Relative to the install location.
  std::optional<std::string> launchExecutable;
  std::optional<std::string> namespace_;
  std::optional<std::string> catalogItemID;
  std::optional<std::string> mainGameAppName;
  std::vector<std::string> categories;
  bool incomplete = false;
  bool executable = true;
  std::optional<std::int64_t> installSize;

  // Keys are matched without regard to case; none for anything but an object holding an
  // app name and an install location.
  static std::optional<Manifest> parse(const std::vector<std::uint8_t>& bytes);

  bool isAddOn() const;

  bool operator==(const Manifest&) const = default;
};

// The ".item" files of the manifests folder (any case, hidden ones left out), by name.
std::vector<std::filesystem::path> manifestFiles(const std::filesystem::path& bottle);
std::vector<Manifest> manifests(const std::filesystem::path& bottle);

std::optional<DiscoveredGame> game(const Manifest& manifest, const std::filesystem::path& folder,
                                   const std::filesystem::path& bottle, const BottleID& bottleID);
std::vector<DiscoveredGame> games(const std::filesystem::path& bottle, const BottleID& bottleID);
// The manifests folder, then every manifest file.
std::vector<std::filesystem::path> inputs(const std::filesystem::path& bottle);

}  // namespace ombrel::EpicDiscovery
