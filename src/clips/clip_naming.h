// Where a clip file goes and what it is called, and the pixel size clips are encoded at.
// Pure rules; nothing here makes a folder or a file.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/date.h"

namespace ombrel {

class UserFolders;

namespace ClipNaming {

inline constexpr std::string_view fileExtension = "mp4";
inline constexpr std::size_t maxTitleBytes = 150;
// "Game", in the app's language: the title of a game whose title cleans to nothing.
std::string fallbackTitle();

// The product's folder inside the user's videos folder.
std::filesystem::path defaultFolder(const UserFolders& folders);
std::filesystem::path defaultFolder();

// Characters a file system or a file manager trips over become a space or a hyphen, and runs
// of white space one space.
std::string sanitize(std::string_view text);
// UTF-8 bytes of the canonically decomposed form.
std::size_t decomposedByteCount(std::string_view character);
// A game's title as a file and folder name: cleaned, no leading dots, at most 150 bytes
// decomposed, no trailing dots or spaces.
std::string title(std::string_view gameTitle);
// "2026-12-07 at 20.31.05" in the given time zone (an IANA name; "" is the machine's own).
std::string stamp(Date date, std::string_view timeZone = {});
std::filesystem::path folder(std::string_view gameTitle, const std::filesystem::path& clipsFolder);

using Exists = std::function<bool(const std::filesystem::path&)>;
// The first free name for a new clip, numbered 2, 3, … when taken.
std::filesystem::path uniqueURL(const std::filesystem::path& clipsFolder,
                                std::string_view gameTitle, Date date,
                                std::string_view timeZone = {}, const Exists& exists = {});
// ".<name>.partial" beside the clip: the hidden file a clip is written to first.
std::filesystem::path partialURL(const std::filesystem::path& clip);
// The path with the home folder shown as "~".
std::string displayPath(const std::filesystem::path& path, const std::string& home);
std::string displayPath(const std::filesystem::path& path);

}  // namespace ClipNaming

struct ClipSize {
  int width = 0;
  int height = 0;
  bool operator==(const ClipSize&) const = default;
};

namespace ClipGeometry {
inline constexpr int minimumSide = 128;
inline constexpr int maximumWidth = 4096;
// Fits the target height, never enlarges, never wider than 4096, even sides, at least 128.
ClipSize outputSize(int targetHeight, double width, double height);
// Either side moved by more than 8 percent.
bool changed(ClipSize size, ClipSize from);
}  // namespace ClipGeometry

}  // namespace ombrel
