// Following the shortcuts an installer left (.lnk and .url) to the programs they start, and
// splitting a shortcut's argument text.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel::AddGame {

struct Shortcut {
  // The shortcut file's name without its extension.
  std::string name;
  std::vector<std::string> arguments;
  std::optional<std::filesystem::path> workingDirectory;
  bool operator==(const Shortcut&) const = default;
};

// Double quotes group and are never copied; white space outside them separates; "" gives an
// empty argument; no escape character.
std::vector<std::string> splitArguments(std::string_view text);

struct ResolvedShortcuts {
  // By the started program's drive_c-relative path, lower-cased; the first shortcut in path
  // order wins.
  std::map<std::string, Shortcut> byProgram;
  // The started programs' drive_c-relative paths in their on-disk case, by lower-cased path.
  std::map<std::string, std::string> programs;
};

// Resolves the shortcuts (drive_c-relative paths, taken in ascending order) of the bottle
// whose drive C is `driveC`. Names below drive_c are matched without regard to case, keeping
// the case on disk; programs outside drive_c, in its windows folder, not .exe or missing
// are passed over.
ResolvedShortcuts resolveShortcuts(const std::vector<std::string>& shortcuts,
                                   const std::filesystem::path& driveC);

}  // namespace ombrel::AddGame
