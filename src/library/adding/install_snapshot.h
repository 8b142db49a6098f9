// What a bottle's drive C holds before and after an installer: every Windows program with
// its modification time, and the shortcuts where installers leave them (the shared Start
// Menu, each user's Desktop and Start Menu). Only reads; bounded in entries and depth.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bottles/bottle.h"

namespace ombrel::AddGame {

// A modification time from the entry's own status.
struct FileTime {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  auto operator<=>(const FileTime&) const = default;
};

struct WalkInfo {
  bool isDirectory = false;
  FileTime modified;
};

struct WalkLimits {
  std::size_t entries;
  std::size_t depth;
};

inline constexpr WalkLimits programWalkLimits{400'000, 15};
inline constexpr WalkLimits shortcutWalkLimits{5'000, 3};

using Components = std::vector<std::string>;

// Walks level by level from `start` in name order, never following links: each folder and
// regular file goes to the visitor; a folder is entered while it has at most `depth`
// components and `enter` allows it. The walk ends once `entries` entries were counted.
void walk(const std::filesystem::path& start, const WalkLimits& limits,
          const std::function<bool(const Components&)>& enter,
          const std::function<void(const Components&, const WalkInfo&)>& visit);

// <bottle>/drive_c.
std::filesystem::path driveC(const Bottle& bottle);

struct SnapshotLimits {
  WalkLimits programs = programWalkLimits;
  WalkLimits shortcuts = shortcutWalkLimits;
};

struct Snapshot {
  // Program paths relative to drive_c ("/" between parts, case as on disk).
  std::map<std::string, FileTime> exes;
  std::set<std::string> shortcuts;

  using Limits = SnapshotLimits;

  static Snapshot take(const Bottle& bottle);
  static Snapshot take(const std::filesystem::path& driveC, const Limits& limits = Limits());

  bool operator==(const Snapshot&) const = default;
};

void walkExecutables(const std::filesystem::path& driveC, std::map<std::string, FileTime>& exes,
                     const WalkLimits& limits = programWalkLimits);
// The shared Start Menu, then each user's Desktop and Start Menu (users in name order,
// hidden names left out).
std::vector<Components> shortcutRoots(const std::filesystem::path& driveC);
void walkShortcuts(const std::filesystem::path& driveC, const Components& root,
                   std::set<std::string>& shortcuts, const WalkLimits& limits = shortcutWalkLimits);

std::string joined(const Components& components);

}  // namespace ombrel::AddGame
