// Overwatch keeps its display settings in a text file of sections and key-value lines in the
// Windows user profile of its bottle. Before it starts, the full-screen size, the refresh
// rate and a few fixed display values are written into its "[Render.13]" section, so the
// game opens at the size the app's settings ask for. The file as first found is kept once
// per bottle before the first change.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel {

struct Bottle;
class DisplayModes;

namespace OverwatchSettings {

inline constexpr std::string_view settingsPath = "Documents/Overwatch/Settings/Settings_v0.ini";
inline constexpr std::string_view section = "[Render.13]";
inline constexpr std::int64_t defaultRefresh = 120;

// Compared with the lower-cased folder name.
const std::vector<std::string>& systemUserFolders();

struct Edit {
  // The edited text, or the text as read when nothing could be edited.
  std::string text;
  bool hasSection = false;
  bool operator==(const Edit&) const = default;
};

// <data root>/settings-backup/<bottle>/Settings_v0.ini: one first copy per bottle, so the
// original of every bottle's file is kept.
std::filesystem::path backupFile(const Bottle& bottle);

void apply(const Bottle& bottle, std::int64_t width, std::int64_t height);
// Throws the file system's errors; an unreadable file or one without the section is logged
// and left alone.
void apply(const std::filesystem::path& usersFolder, std::int64_t width, std::int64_t height,
           const std::filesystem::path& backup, std::int64_t refresh);
// The first ordinary user's settings file; made (holding only the section) when exactly one
// such user has none. Throws the file system's errors.
std::optional<std::filesystem::path> settingsFile(const std::filesystem::path& usersFolder);
Edit edit(std::string_view text, std::int64_t width, std::int64_t height, std::int64_t refresh);
std::map<std::string, std::string> values(std::int64_t width, std::int64_t height,
                                          std::int64_t refresh);
// From the main display's modes.
std::int64_t refreshRate(const DisplayModes& modes);
std::int64_t refreshRate();
// The largest finite rate from 30 to 500, rounded; 120 when there is none.
std::int64_t bestRefresh(const std::vector<double>& rates);

}  // namespace OverwatchSettings

}  // namespace ombrel
