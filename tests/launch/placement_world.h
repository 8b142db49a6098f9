// A made-up world for placement and snapshot tests: processes, their programs and
// prefixes, the running bottles, all held in maps; drive C mapped lexically under
// "/d/bottles/<bottle>/drive_c".
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/path_text.h"
#include "core/game_library.h"
#include "launch/placement.h"
#include "support/game_builder.h"

namespace ombrel::Processes {

namespace fs = std::filesystem;

// Lies under the "/r/" that sources() gives as the runtimes folder, so a program added without an
// exe of its own runs from inside it.
inline const std::string kWine = "/r/9.0/lib/wine/wine64";

// The world placement looks at, held in maps.
struct World {
  std::map<pid_t, std::string> executables;
  std::map<pid_t, std::string> prefixes;
  std::vector<BottleID> live;
  std::set<std::string> sharedFolders;
  std::vector<Row> rows;
  int liveCalls = 0;

  // A Windows program of the engine.
  void program(pid_t pid, pid_t parent, std::string command,
               std::optional<std::string> prefix = std::nullopt, std::string exe = kWine) {
    // Rows are appended while the maps are keyed by pid: adding pid 5 twice leaves two rows, but
    // only the second call's executable.
    rows.push_back({pid, parent, std::move(command)});
    executables[pid] = std::move(exe);
    // Without a prefix no entry is made, and s.prefix then answers nullopt, not an empty string.
    if (prefix) prefixes[pid] = *prefix;
  }

  // The callbacks hold `this`, so the World must stay alive and in place while the Sources are in
  // use; later changes to its maps show up in later calls. The rows are not handed over here.
  Sources sources() {
    Sources s;
    s.runtimes = "/r/";
    s.bottleRoots = {"/d/bottles/"};
    s.executable = [this](pid_t pid) -> std::optional<std::string> {
      auto found = executables.find(pid);
      return found == executables.end() ? std::nullopt : std::optional(found->second);
    };
    s.prefix = [this](pid_t pid) -> std::optional<std::string> {
      auto found = prefixes.find(pid);
      return found == prefixes.end() ? std::nullopt : std::optional(found->second);
    };
    s.liveBottles = [this] {
      ++liveCalls;
      return live;
    };
    // Drive C only, lexically.
    s.hostPath = [](std::string_view windowsPath,
                    const BottleID& bottle) -> std::optional<fs::path> {
      std::vector<std::string> parts = splitPath(windowsPath);
      // Any other drive has no host path. The parts C:, Games, a.exe in bottle steam give
      // /d/bottles/steam/drive_c/Games/a.exe.
      if (parts.empty() || (parts[0] != "C:" && parts[0] != "c:")) return std::nullopt;
      fs::path path = fs::path("/d/bottles") / bottle.rawValue() / "drive_c";
      for (std::size_t i = 1; i < parts.size(); ++i) path /= parts[i];
      return path;
    };
    // The closing slash lets a comparison by prefix tell "/d/a/" from "/d/ab/".
    s.canonical = [](const fs::path& path) { return path.string() + "/"; };
    s.isGameFolder = [this](const fs::path& folder, const BottleID&) {
      // Compared as exact text, so an entry must be spelled just as the folder is passed in; the
      // bottle plays no part.
      return !sharedFolders.contains(folder.string());
    };
    return s;
  }
};

inline Game game(std::string id, BottleID bottle, std::vector<std::string> processNames,
                 std::optional<fs::path> installDir = std::nullopt, bool direct = false) {
  std::optional<LaunchMethod> launch;
  if (direct) launch = LaunchMethod::direct(DirectLaunch{HostPath::inBottle("drive_c/x.exe")});
  return testing::gameWith({.id = GameID{std::move(id)},
                            .title = "A game",
                            .bottle = std::move(bottle),
                            .launch = launch,
                            .processNames = std::move(processNames),
                            .installDir = std::move(installDir)});
}

}  // namespace ombrel::Processes
