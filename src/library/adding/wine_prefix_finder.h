// Finds the Wine prefixes other apps keep inside a folder the player points at (bottles,
// prefixes, wrapper apps that carry a prefix inside), breadth first and within fixed bounds:
// never through a link, never onto another volume, never into system or personal folders.
// Also the folder menu's hints of where each known app keeps its prefixes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel {

namespace WinePrefixFinder {

struct Limits {
  // Levels below the starting folder that are listed.
  std::int64_t depth = 6;
  // Folders examined at most.
  std::int64_t folders = 4000;
  // Prefixes returned at most.
  std::int64_t prefixes = 200;
  // Entries read from one folder at most.
  std::int64_t names = 5000;

  static const Limits standard;

  bool operator==(const Limits&) const = default;
};

struct Prefix {
  std::filesystem::path url;
  // Folder names that say where the prefix was found, for display.
  std::vector<std::string> trail;

  bool operator==(const Prefix&) const = default;
};

struct Result {
  // In the order found.
  std::vector<Prefix> prefixes;
  // A limit cut the walk short.
  bool partial = false;

  bool operator==(const Result&) const = default;
};

// Where wrapper apps keep their prefix, relative to the app bundle; the first is the bundle.
inline constexpr std::array<std::string_view, 5> bundlePrefixPaths = {
    "", "Contents/SharedSupport/prefix", "Contents/Resources", "Contents/SharedSupport",
    "Contents/Resources/prefix"};

// The folders the walk never enters, for this home folder.
std::set<std::string> skipSet(const std::filesystem::path& home);

// Walks `start` (a real absolute path; "" is "/") skipping the given folders, by path and
// by device and inode (so a bind mount of one is skipped too), as well as the skip set of
// the user's home folder. Asks `isCancelled` before each folder and stops with
// what it found when told to. Never throws.
Result find(const std::string& start, const std::vector<std::filesystem::path>& skipping = {},
            const Limits& limits = Limits::standard, const std::function<bool()>& isCancelled = {});

// drive_c is a folder and system.reg, else user.reg, a regular file; links never count.
bool isPrefix(const std::filesystem::path& folder);

// The name ends in ".app" in any letter case.
bool isAppBundle(const std::filesystem::path& path);

// The starting folder's name and the names below it, cut at a wrapper app (shown by the
// app's name) and shortened to first, "…", last beyond three names.
std::vector<std::string> trail(const std::string& root, const std::vector<std::string>& names);

}  // namespace WinePrefixFinder

struct ImportFolderHint {
  std::string app;
  // Where the app keeps its prefixes, relative to the home folder, the usual place first
  // (its Flatpak copy's folder under .var/app after it); empty for the home folder itself.
  std::vector<std::string> starts;

  // The fixed list, in menu order: the Linux apps that keep Wine prefixes.
  static const std::vector<ImportFolderHint>& all();

  // The home folder with the first of `starts` that is a folder appended, else the home
  // folder itself.
  static std::filesystem::path startFolder(const ImportFolderHint& hint);

  // The app is "Heroic", or a part of the folder's path is "heroic" in any letter case.
  static bool isHeroic(const std::optional<std::string>& app, const std::filesystem::path& folder);

  bool operator==(const ImportFolderHint&) const = default;
};

}  // namespace ombrel

template <>
struct std::hash<ombrel::WinePrefixFinder::Limits> {
  std::size_t operator()(const ombrel::WinePrefixFinder::Limits& limits) const noexcept;
};

template <>
struct std::hash<ombrel::WinePrefixFinder::Prefix> {
  std::size_t operator()(const ombrel::WinePrefixFinder::Prefix& prefix) const noexcept;
};
