// Where Steam keeps its files inside a bottle, and Steam's own names matched as Windows
// matches them: this machine's file systems tell letter case apart, Steam's never did, so
// "SteamApps" from an old install and "steamapps" from a new one are the same folder.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace ombrel::SteamDiscovery {

// Relative to the bottle's folder; the Windows path "C:\Program Files (x86)\Steam".
inline constexpr std::string_view steamFolder = "drive_c/Program Files (x86)/Steam";
inline constexpr std::string_view steamWindowsPath = "C:\\Program Files (x86)\\Steam";

// The bottle's Steam folder.
std::filesystem::path steamFolderURL(const std::filesystem::path& bottle);

// `folder` followed by each name in turn, every one matched as DosDevices::entry matches
// (the exact spelling first, then the first entry equal without regard to case).
std::filesystem::path steamItem(const std::filesystem::path& folder,
                                std::initializer_list<std::string_view> names);

// One folder's listing kept for many lookups with the same rule, for folders that hold one
// entry per game.
class FolderNames {
 public:
  explicit FolderNames(const std::filesystem::path& folder);

  // The folder joined with the entry's own spelling, or with `name` when none matches.
  std::filesystem::path entry(std::string_view name) const;

 private:
  std::filesystem::path folder_;
  std::unordered_set<std::string> exact_;
  // Lower-cased name to the first entry in the listing with that form.
  std::unordered_map<std::string, std::string> folded_;
};

}  // namespace ombrel::SteamDiscovery
