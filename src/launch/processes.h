// The snapshot of what of the app's own runs right now: which games of the library have
// running programs and with which pids, which store clients run, which bottles are busy or
// in use, which Windows programs run that no game claims, and which bottles hold store
// programs left behind by a client that has quit. The poll loop takes one per cycle on a
// background task; launching, stopping and the store clients take one on demand.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/game_library.h"
#include "launch/placement.h"
#include "launch/process_table.h"
#include "platform/clock.h"

namespace ombrel::Processes {

// Bottle ids in the order of their raw values, for sets and maps that print stably.
struct BottleOrder {
  bool operator()(const BottleID& a, const BottleID& b) const {
    return a.rawValue() < b.rawValue();
  }
};
using BottleSet = std::set<BottleID, BottleOrder>;
template <class T>
using ByBottle = std::map<BottleID, T, BottleOrder>;

// One running store client, game program or unknown Windows program of the engine.
struct Program {
  pid_t pid = 0;
  // The last part of the process's command, as written there.
  std::string exe;
  std::optional<BottleID> bottle;

  bool operator==(const Program&) const = default;
};

struct Snapshot {
  // Ids of the library games with at least one running program.
  std::set<std::string> games;
  // Stores whose client runs in the store's own bottle.
  std::set<Store> clients;
  // Bottles where a game or a program no store owns runs, store bottles whose client runs
  // beside that store's session programs, and, when something could not be placed, every
  // bottle whose Wine server runs.
  BottleSet busyBottles;
  // Bottles where a game or a program no store owns runs, and, when a program other than a
  // store client could not be placed, every bottle whose Wine server runs.
  BottleSet bottlesInUse;
  // Per bottle, the running Windows programs no game claims, each once, sorted.
  ByBottle<std::vector<std::string>> unknownPrograms;
  // Sorted by pid, then by name; helpers left out.
  std::vector<Program> programs;
  // Per game id, the pids of its programs in scan order.
  std::map<std::string, std::vector<pid_t>> gamePIDs;
  // Per bottle whose store client does not run, that store's session programs still
  // running there, each once, sorted.
  ByBottle<std::vector<std::string>> leftoverSessions;

  static const Snapshot& empty();

  // Pids of programs named `name` (without regard to case); with a bottle, programs placed
  // in another bottle are left out (programs without a bottle stay).
  std::vector<pid_t> programsNamed(std::string_view name,
                                   const std::optional<BottleID>& bottle = std::nullopt) const;
  // The game's pids that are listed under no other game.
  std::vector<pid_t> ownPIDs(const GameID& game) const;
  // Every program's pid under its lower-cased name, in program order.
  std::map<std::string, std::vector<pid_t>> pidsByProgram() const;

  bool operator==(const Snapshot&) const = default;
};

// One line of the process log.
struct Owned {
  Row row;
  std::optional<BottleID> bottle;
  std::string via;
  std::string kind;
  std::optional<std::string> parentExe;

  bool operator==(const Owned&) const = default;
};

struct Scan {
  Snapshot snapshot;
  std::vector<Owned> owned;

  bool operator==(const Scan&) const = default;
};

// The wait before a leftover session is looked at again.
inline constexpr std::chrono::seconds settleDelay{3};

// The snapshot of scan(library), with each process's parent read only where placement needs
// it (the full scan reads every parent, for the log).
Snapshot snapshot(const GameLibrary& library = GameLibrary::empty());
// With the live sources and the process table; writes the process log when
// OMBREL_PROCESS_LOG is exactly "1".
Scan scan(const GameLibrary& library = GameLibrary::empty());
Scan scan(const std::vector<Row>& rows, const GameLibrary& library, const Sources& sources,
          bool logging);
// With a placer made from the same rows.
Scan scan(const std::vector<Row>& rows, const GameLibrary& library, Placer& placer, bool logging);

// When the snapshot shows a leftover session (of `bottle`, or of any bottle without one),
// waits `wait` and gives a fresh snapshot from `rescan`; otherwise the snapshot itself.
// Throws CancellationError when stopped while waiting.
Snapshot settledSnapshot(const Snapshot& snapshot, const std::optional<BottleID>& bottle,
                         std::chrono::milliseconds wait, const std::function<Snapshot()>& rescan,
                         std::stop_token stop = {}, Clock& clock = Clock::continuous());

// The pids of the engine's Windows programs named `program` (without regard to case) that
// run in the bottle or can't be placed; without a bottle, in any bottle or none.
std::vector<pid_t> pids(std::string_view program, const BottleID& bottle);
std::vector<pid_t> pids(std::string_view program);
std::vector<pid_t> pids(std::string_view program, const std::optional<BottleID>& bottle,
                        const std::optional<std::vector<Row>>& rows, const Sources& sources);

// The engine folder the bottle's running session uses, from the first of its programs that
// still runs from an engine.
std::optional<std::filesystem::path> runningEngine(
    const BottleID& bottle, const Snapshot& snapshot,
    const ProcessInfo& info = *ProcessInfo::shared());

// The names of the running programs in the game's bottle (or unplaced) whose program lies
// in `folder` and that the game's process names do not list yet, in row order.
std::vector<std::string> unlistedPrograms(const Game& game, const std::filesystem::path& folder);
std::vector<std::string> unlistedPrograms(const Game& game, const std::filesystem::path& folder,
                                          const std::optional<std::vector<Row>>& rows,
                                          const Sources& sources);

}  // namespace ombrel::Processes
