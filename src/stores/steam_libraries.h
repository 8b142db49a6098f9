// Steam's library folders in a bottle: its own folder first, then every folder listed in
// "steamapps/libraryfolders.vdf" in any of the file's forms, each mapped through the bottle's
// drives. A library that isn't found stays listed, so that a gone folder can be told from a
// disk that isn't connected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/scan_fence.h"

namespace ombrel::SteamDiscovery {

// Reading through a fence: text files (library list, manifests) and the app cache.
inline constexpr std::uint64_t textFileLimit = 4'194'304;
inline constexpr std::uint64_t appInfoLimit = 67'108'864;

struct Library {
  // As Steam wrote it; "C:\Program Files (x86)\Steam" for Steam's own folder.
  std::string windowsPath;
  std::string label;
  // Absent when the folder was not found.
  std::optional<std::filesystem::path> url;
  // The path's drive leads to something that exists.
  bool driveConnected = true;
  // The mounted disk that holds the drive, when the drive points at one.
  std::optional<std::string> volume;
  // The app ids Steam lists for the library, in file order.
  std::vector<std::int64_t> apps;

  // The volume, else the label when not empty, else the Windows path.
  std::string displayName() const;
  // None for a library that was found; otherwise why it is missing, for the player.
  std::optional<std::string> problem() const;

  bool operator==(const Library&) const = default;
};

// Never empty: Steam's own folder comes first. Without a fence every listed library is kept,
// found or not; with one, only those whose folder the fence admits.
std::vector<Library> readLibraries(const std::filesystem::path& prefix,
                                   const std::optional<ScanFence>& fence = std::nullopt);

// Those without a folder, in order.
std::vector<Library> missingLibraries(const std::vector<Library>& libraries);

// For the apps of libraries missing on a disk that isn't connected, the library's name; an
// app listed by two such libraries keeps the first one's.
std::map<std::int64_t, std::string> unpluggedLibraryNames(const std::vector<Library>& libraries);

}  // namespace ombrel::SteamDiscovery

template <>
struct std::hash<ombrel::SteamDiscovery::Library> {
  std::size_t operator()(const ombrel::SteamDiscovery::Library& library) const noexcept;
};
