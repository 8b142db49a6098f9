#include "launch/processes.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "base/error.h"
#include "base/path_text.h"
#include "base/unicode.h"
#include "core/paths.h"
#include "launch/process_args.h"
#include "launch/process_log.h"

namespace ombrel::Processes {

namespace fs = std::filesystem;

namespace {

void uniqueSorted(std::vector<std::string>& names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
}

bool loggingWanted() {
  const char* value = std::getenv("OMBREL_PROCESS_LOG");
  return value != nullptr && std::string_view(value) == "1";
}

std::optional<std::vector<Row>> liveRows(const Sources& sources) {
  return ProcessTable::rows(sources.runtimes);
}

// One scan's view of the processes: each program path and parent is asked of the system
// once, however many of the scan's steps ask for it.
class ScanProcessInfo final : public ProcessInfo {
 public:
  explicit ScanProcessInfo(std::shared_ptr<ProcessInfo> system) : system_(std::move(system)) {}

  std::optional<std::vector<pid_t>> allPIDs() const override { return system_->allPIDs(); }
  std::optional<std::string> executablePath(pid_t pid) const override {
    std::scoped_lock guard(lock_);
    auto found = paths_.find(pid);
    if (found == paths_.end()) found = paths_.emplace(pid, system_->executablePath(pid)).first;
    return found->second;
  }
  std::optional<pid_t> parent(pid_t pid) const override {
    std::scoped_lock guard(lock_);
    auto found = parents_.find(pid);
    if (found == parents_.end()) found = parents_.emplace(pid, system_->parent(pid)).first;
    return found->second;
  }
  std::optional<double> startTime(pid_t pid) const override { return system_->startTime(pid); }
  std::optional<std::string> argumentBlock(pid_t pid, BlockParts parts) const override {
    return system_->argumentBlock(pid, parts);
  }
  bool isAlive(pid_t pid) const override { return system_->isAlive(pid); }

 private:
  std::shared_ptr<ProcessInfo> system_;
  // Guards paths_ and parents_.
  mutable std::mutex lock_;
  mutable std::unordered_map<pid_t, std::optional<std::string>> paths_;
  mutable std::unordered_map<pid_t, std::optional<pid_t>> parents_;
};

// The engine's processes with their first arguments, sorted by pid, their parents left
// unread: a snapshot needs a parent only where a process's own prefix and name don't place
// it, and the parents' own rows only decide when an engine process has no first argument.
// Nothing in that case and when the listing fails; the full listing then stands in.
std::optional<std::vector<Row>> rowsWithoutParents(std::string_view prefix,
                                                   const ProcessInfo& info) {
  auto pids = info.allPIDs();
  if (!pids || pids->empty()) return std::nullopt;
  std::vector<Row> rows;
  for (pid_t pid : *pids) {
    if (pid <= 0) continue;
    auto program = info.executablePath(pid);
    if (!program || !program->starts_with(prefix)) continue;
    auto command = ProcessArgs::firstArgument(pid, info);
    std::string_view trimmed;
    if (command) {
      std::size_t start = command->find_first_not_of(" \t");
      if (start != std::string::npos) {
        std::size_t end = command->find_last_not_of(" \t");
        trimmed = std::string_view(*command).substr(start, end - start + 1);
      }
    }
    if (trimmed.empty()) {
      // Gone meanwhile: the full listing would drop it too.
      if (!info.parent(pid)) continue;
      return std::nullopt;
    }
    rows.push_back(Row{pid, 0, std::string(trimmed)});
  }
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.pid < b.pid; });
  return rows;
}

}  // namespace

const Snapshot& Snapshot::empty() {
  static const Snapshot snapshot;
  return snapshot;
}

std::vector<pid_t> Snapshot::programsNamed(std::string_view name,
                                           const std::optional<BottleID>& bottle) const {
  std::vector<pid_t> result;
  for (const Program& program : programs) {
    if (!Unicode::equalIgnoringCase(program.exe, name)) continue;
    if (bottle && program.bottle && *program.bottle != *bottle) continue;
    result.push_back(program.pid);
  }
  return result;
}

std::vector<pid_t> Snapshot::ownPIDs(const GameID& game) const {
  auto found = gamePIDs.find(game.rawValue);
  if (found == gamePIDs.end()) return {};
  std::vector<pid_t> result;
  for (pid_t pid : found->second) {
    bool shared = false;
    for (const auto& [id, pids] : gamePIDs) {
      if (id != game.rawValue && std::find(pids.begin(), pids.end(), pid) != pids.end()) {
        shared = true;
        break;
      }
    }
    if (!shared) result.push_back(pid);
  }
  return result;
}

std::map<std::string, std::vector<pid_t>> Snapshot::pidsByProgram() const {
  std::map<std::string, std::vector<pid_t>> result;
  for (const Program& program : programs) {
    result[Unicode::lowercased(program.exe)].push_back(program.pid);
  }
  return result;
}

Snapshot snapshot(const GameLibrary& library) {
  if (loggingWanted()) return scan(library).snapshot;
  auto info = std::make_shared<ScanProcessInfo>(ProcessInfo::shared());
  Sources sources = Sources::live(info);
  if (auto rows = rowsWithoutParents(sources.runtimes, *info)) {
    Placer placer(*rows, sources, [info](pid_t pid) { return info->parent(pid); });
    return scan(*rows, library, placer, false).snapshot;
  }
  auto rows = ProcessTable::rows(sources.runtimes, *info);
  if (!rows) return {};
  Placer placer(*rows, sources);
  return scan(*rows, library, placer, false).snapshot;
}

Scan scan(const GameLibrary& library) {
  auto info = std::make_shared<ScanProcessInfo>(ProcessInfo::shared());
  Sources sources = Sources::live(info);
  auto rows = ProcessTable::rows(sources.runtimes, *info);
  if (!rows) return {};
  bool logging = loggingWanted();
  Scan result = scan(*rows, library, sources, logging);
  if (logging) ProcessLog::write(result.owned, ProcessLog::url());
  return result;
}

Scan scan(const std::vector<Row>& rows, const GameLibrary& library, const Sources& sources,
          bool logging) {
  Placer placer(rows, sources);
  return scan(rows, library, placer, logging);
}

Scan scan(const std::vector<Row>& rows, const GameLibrary& library, Placer& placer, bool logging) {
  Scan result;
  Snapshot& snap = result.snapshot;
  const Sources& sources = placer.sources();
  Classifier classifier(library, placer, logging);
  ByBottle<std::vector<std::string>> sessionPrograms;
  bool unplacedClient = false;
  bool unplacedProgram = false;

  for (const Row& row : rows) {
    Outcome outcome = classifier.classify(row);
    if (outcome.kind == Outcome::Kind::ignored) continue;
    std::string name = lastPathPart(row.command);
    std::optional<BottleID> bottle = outcome.placement.optionalBottle();
    bool unplaced = std::holds_alternative<Placement::Unknown>(outcome.placement.value);

    switch (outcome.kind) {
      case Outcome::Kind::client:
        snap.programs.push_back({row.pid, name, bottle});
        if (bottle && *bottle == BottleID(*outcome.store)) snap.clients.insert(*outcome.store);
        if (unplaced) unplacedClient = true;
        result.owned.push_back({row, bottle, outcome.placement.label(), "store", std::nullopt});
        break;
      case Outcome::Kind::helper:
        if (logging) {
          result.owned.push_back({row, bottle, outcome.placement.label(), "helper", std::nullopt});
        }
        break;
      case Outcome::Kind::game:
      case Outcome::Kind::unknownProgram: {
        snap.programs.push_back({row.pid, name, bottle});
        for (const GameID& id : outcome.candidates) {
          snap.games.insert(id.rawValue);
          snap.gamePIDs[id.rawValue].push_back(row.pid);
        }
        bool hasCandidates = !outcome.candidates.empty();
        if (bottle) {
          if (hasCandidates || !outcome.sessionStore) {
            snap.busyBottles.insert(*bottle);
            snap.bottlesInUse.insert(*bottle);
          }
          if (!hasCandidates) {
            if (outcome.sessionStore) sessionPrograms[*bottle].push_back(name);
            snap.unknownPrograms[*bottle].push_back(name);
          }
          result.owned.push_back(
              {row, bottle, outcome.placement.label(), outcome.kindText, std::nullopt});
        } else if (hasCandidates) {
          for (const GameID& id : outcome.candidates) {
            if (const Game* game = library.game(id)) {
              snap.busyBottles.insert(game->bottle);
              snap.bottlesInUse.insert(game->bottle);
            }
          }
          const Game* first = library.game(outcome.candidates.front());
          std::optional<BottleID> firstBottle;
          if (first) firstBottle = first->bottle;
          result.owned.push_back({row, firstBottle, "game", outcome.kindText, std::nullopt});
        } else {
          result.owned.push_back({row, std::nullopt, "none", "unknown", std::nullopt});
          unplacedProgram = true;
        }
        break;
      }
      case Outcome::Kind::ignored:
        break;
    }
  }

  if (unplacedClient || unplacedProgram) {
    for (const BottleID& live : sources.liveBottles()) {
      snap.busyBottles.insert(live);
      if (unplacedProgram) snap.bottlesInUse.insert(live);
    }
  }

  for (auto& [bottle, names] : sessionPrograms) {
    if (snap.busyBottles.contains(bottle)) continue;
    const BottleID& session = bottle;
    bool clientRuns = std::any_of(snap.clients.begin(), snap.clients.end(),
                                  [&](Store store) { return BottleID(store) == session; });
    if (clientRuns) {
      snap.busyBottles.insert(bottle);
      continue;
    }
    uniqueSorted(names);
    snap.leftoverSessions.emplace(bottle, names);
  }

  for (auto& [bottle, names] : snap.unknownPrograms) uniqueSorted(names);
  std::sort(snap.programs.begin(), snap.programs.end(), [](const Program& a, const Program& b) {
    return a.pid != b.pid ? a.pid < b.pid : a.exe < b.exe;
  });

  for (Owned& owned : result.owned) {
    if (const Row* parent = placer.row(owned.row.parent)) {
      owned.parentExe = lastPathPart(parent->command);
    }
  }
  return result;
}

Snapshot settledSnapshot(const Snapshot& snapshot, const std::optional<BottleID>& bottle,
                         std::chrono::milliseconds wait, const std::function<Snapshot()>& rescan,
                         std::stop_token stop, Clock& clock) {
  bool leftover =
      bottle ? snapshot.leftoverSessions.contains(*bottle) : !snapshot.leftoverSessions.empty();
  if (!leftover) return snapshot;
  if (stop.stop_requested()) throw CancellationError();
  clock.sleep(wait, stop);
  if (stop.stop_requested()) throw CancellationError();
  return rescan();
}

std::vector<pid_t> pids(std::string_view program, const BottleID& bottle) {
  Sources sources = Sources::live();
  return pids(program, bottle, liveRows(sources), sources);
}

std::vector<pid_t> pids(std::string_view program) {
  Sources sources = Sources::live();
  return pids(program, std::nullopt, liveRows(sources), sources);
}

std::vector<pid_t> pids(std::string_view program, const std::optional<BottleID>& bottle,
                        const std::optional<std::vector<Row>>& rows, const Sources& sources) {
  if (!rows) return {};
  Placer placer(*rows, sources);
  std::vector<pid_t> result;
  for (const Row& row : *rows) {
    if (!Unicode::equalIgnoringCase(lastPathPart(row.command), program)) continue;
    auto path = sources.executable(row.pid);
    if (!path || !path->starts_with(sources.runtimes)) continue;
    if (bottle) {
      Placement placement = placer.placement(row.pid);
      if (placement.isForeign()) continue;
      const BottleID* placed = placement.bottle();
      if (placed && *placed != *bottle) continue;
    }
    result.push_back(row.pid);
  }
  return result;
}

std::optional<fs::path> runningEngine(const BottleID& bottle, const Snapshot& snapshot,
                                      const ProcessInfo& info) {
  std::string prefix = Paths::runtimesPrefix();
  for (const Program& program : snapshot.programs) {
    if (program.bottle != bottle) continue;
    auto path = ProcessTable::path(program.pid, info);
    if (!path || !path->starts_with(prefix)) continue;
    // Only "/" separates a Unix path; a "\" inside a folder name is no separator.
    std::string rest = path->substr(prefix.size());
    std::size_t start = rest.find_first_not_of('/');
    if (start == std::string::npos) continue;
    std::size_t end = rest.find('/', start);
    std::string version = rest.substr(start, end == std::string::npos ? end : end - start);
    try {
      return Paths::runtime(version);
    } catch (const std::exception&) {
      continue;
    }
  }
  return std::nullopt;
}

std::vector<std::string> unlistedPrograms(const Game& game, const fs::path& folder) {
  Sources sources = Sources::live();
  return unlistedPrograms(game, folder, liveRows(sources), sources);
}

std::vector<std::string> unlistedPrograms(const Game& game, const fs::path& folder,
                                          const std::optional<std::vector<Row>>& rows,
                                          const Sources& sources) {
  if (!sources.isGameFolder(folder, game.bottle) || !rows) return {};
  Placer placer(*rows, sources);
  std::string folderPath = Unicode::lowercased(sources.canonical(folder));
  std::vector<std::string> chosen;
  auto listed = [&](const std::string& name) {
    auto same = [&](const std::string& other) { return Unicode::equalIgnoringCase(other, name); };
    return std::any_of(game.processNames.begin(), game.processNames.end(), same) ||
           std::any_of(chosen.begin(), chosen.end(), same);
  };
  for (const Row& row : *rows) {
    std::string name = lastPathPart(row.command);
    if (!Unicode::lowercased(name).ends_with(".exe") || isHelperProgram(name)) continue;
    auto path = sources.executable(row.pid);
    if (!path || !path->starts_with(sources.runtimes)) continue;
    Placement placement = placer.placement(row.pid);
    if (placement.isForeign()) continue;
    if (const BottleID* placed = placement.bottle(); placed && *placed != game.bottle) continue;
    if (listed(name)) continue;
    auto host = sources.hostPath(row.command, game.bottle);
    if (!host) continue;
    std::string programFolder = Unicode::lowercased(sources.canonical(host->parent_path()));
    if (programFolder.starts_with(folderPath)) chosen.push_back(name);
  }
  return chosen;
}

}  // namespace ombrel::Processes
