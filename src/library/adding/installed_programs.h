// The programs an installer left in a bottle, best first, with titles and the launch
// details of their shortcuts; and the programs of a folder or file the player picked.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "compat/exe_finder.h"
#include "core/tuning_profile.h"
#include "engine/engine_features.h"
#include "library/adding/install_snapshot.h"

namespace ombrel::AddGame {

struct InstalledProgram {
  ExeCandidate candidate;
  std::string title;
  std::vector<std::string> arguments;
  std::optional<std::filesystem::path> workingDirectory;
  bool operator==(const InstalledProgram&) const = default;
};

inline constexpr std::string_view notLookedAtClosely = "not looked at closely";
inline constexpr std::string_view hasAShortcut = "has a shortcut";

// Folders of drive_c (by their parts, compared lower-cased) that belong to Windows or to
// every program rather than to one game.
bool isGenericFolder(const std::vector<std::string>& components);
const std::set<std::string>& genericProductNames();

// The trimmed ProductName of the program's version resource, unless empty or generic.
std::optional<std::string> productTitle(const ExeCandidate& candidate);

// The folder that holds the game of the program: the first folder below drive_c that is not
// generic, deeper past folders that held programs before, and down lone subfolders.
std::filesystem::path gameFolder(const std::filesystem::path& program,
                                 const std::map<std::string, FileTime>& before,
                                 const std::filesystem::path& driveC);

// Shown before hidden, higher score, not secondary, larger, then by path.
bool compareInstalled(const InstalledProgram& a, const InstalledProgram& b);

std::vector<InstalledProgram> installedPrograms(const Snapshot& before, const Snapshot& after,
                                                const std::filesystem::path& driveC,
                                                const std::optional<std::string>& title);

// The candidates at a path the player chose: a folder's programs, or the .exe itself.
std::vector<ExeCandidate> programs(const std::filesystem::path& location,
                                   const std::optional<std::string>& title);

// The short line the add-game sheet shows under a candidate: installers named as such,
// DirectX 12-only programs with what to expect; nothing for the rest. Probes the program
// when the candidate carries no report.
std::optional<std::string> note(const ExeCandidate& candidate,
                                const std::optional<EngineFeatures>& features,
                                const std::vector<TuningProfile>& profiles);

}  // namespace ombrel::AddGame
