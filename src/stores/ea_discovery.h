// The EA app's installs in its bottle: game folders named in the registry under EA's keys
// and found in the default games folder, each read through its "__Installer\installerdata.xml"
// manifest (content ids, titles per language, launch programs).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/discovered_game.h"

namespace ombrel::EADiscovery {

inline const std::vector<std::string> registryKeys = {
    "Software\\Wow6432Node\\EA Games", "Software\\EA Games",
    "Software\\Wow6432Node\\Electronic Arts", "Software\\Electronic Arts"};
inline constexpr std::string_view gamesFolder = "drive_c/Program Files/EA Games";
inline constexpr std::string_view manifestPath = "__Installer\\installerdata.xml";

struct Folder {
  // As the registry writes it; none for a folder of the games folder.
  std::optional<std::string> windowsPath;
  std::filesystem::path url;
  std::optional<std::string> keyName;

  bool operator==(const Folder&) const = default;
};

struct Manifest {
  // Never empty; no two equal without regard to case.
  std::vector<std::string> contentIDs;
  std::optional<std::string> title;
  // Relative Windows paths ending in ".exe".
  std::vector<std::string> programs;

  // Streams the XML (no external entities, no parameter entities); none when it doesn't
  // parse or names no content id.
  static std::optional<Manifest> parse(std::string_view xml);

  bool operator==(const Manifest&) const = default;
};

// Registry folders first in file order, then the games folder's entries by name; existing
// folders only, one per real path.
std::vector<Folder> folders(const std::filesystem::path& bottle);
std::optional<Manifest> manifest(const std::filesystem::path& folder);
// A "filepath" text cleaned of a leading registry reference and slashes; none unless it
// ends in ".exe".
std::optional<std::string> program(std::string_view filePath);

std::vector<DiscoveredGame> games(const std::filesystem::path& bottle, const BottleID& bottleID);
// "system.reg", the games folder, then each folder's manifest that exists.
std::vector<std::filesystem::path> inputs(const std::filesystem::path& bottle);

}  // namespace ombrel::EADiscovery
