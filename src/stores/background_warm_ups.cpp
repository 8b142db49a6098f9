/*
 * Tracks running shader-preparation helpers and makes them give way when a game starts. A run is
 * registered, polls stopRequested() and ends with finish(), which takes it out of the map;
 * stopForPlay() sets the flags and waits for the map to empty. The file on disk outlives the app,
 * and stopLeftover() uses it to find a helper this instance did not start. The map and flags are
 * guarded by one mutex, which is released before file work, signals and sleeps.
 */
#include "stores/background_warm_ups.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "base/own_folders.h"
#include "base/json_read.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/whole_file.h"
#include "graphics/gpu_archiver_leftovers.h"
#include "platform/atomic_write.h"
#include "platform/process_info.h"
#include "stores/shader_warm_up.h"

namespace ombrel::BackgroundWarmUps {

namespace {

namespace fs = std::filesystem;

// std::map needs an order for its keys; the bytes give one, with no meaning beyond that.
struct UUIDOrder {
  bool operator()(const UUID& a, const UUID& b) const { return a.bytes < b.bytes; }
};

struct State {
  std::mutex lock;
  std::map<UUID, Run, UUIDOrder> runs;
};

State& state() {
  // Never deleted, so threads still running while the app exits can go on using the lock and the
  // map.
  static auto* instance = new State();
  return *instance;
}

std::string realOrSame(const std::string& path) {
  std::error_code error;
  auto resolved = fs::canonical(path, error);
  return error ? path : resolved.string();
}

// The archiver folders that appeared while the helper may have run and that were not there
// when it started.
void clearArchiverLeftovers(const Record& saved) {
  namespace Leftovers = MetalArchiverLeftovers;
  const auto started = saved.started.timePoint();
  // A start at 12:00:00 gives a window from 11:59:59 to 14:00:00. Folders listed in the record
  // were there before the helper and are passed along to be left out.
  const Leftovers::Window window{started - archiverWindowBefore, started + archiverWindowAfter};
  try {
    Leftovers::removeNew({saved.archiverFolders.begin(), saved.archiverFolders.end()}, window,
                         Leftovers::archiverRoot(), Leftovers::recordFile(),
                         Leftovers::Clock::now());
  } catch (const std::exception&) {
    // Left for the archiver's own record and a later clean-up.
  }
}

}  // namespace

fs::path recordFile() { return Paths::dataRoot() / "shader-prep.json"; }

// There is one file for all runs, so a later registration replaces the record of an earlier one. A
// failed write is ignored: the run still works in memory, but a later instance has no record of
// it.
void registerRun(const UUID& id, pid_t pid, const fs::path& helper,
                 const std::set<std::string>& archiverFolders) {
  {
    std::scoped_lock guard(state().lock);
    state().runs[id] = Run{pid, false};
  }
  nlohmann::ordered_json json;
  json["pid"] = pid;
  json["helper"] = helper.string();
  json["started"] = Date::now().secondsSinceReference;
  json["archiverFolders"] =
      std::vector<std::string>(archiverFolders.begin(), archiverFolders.end());
  try {
    Paths::writeFileAt(recordFile(), json.dump());
  } catch (const std::exception&) {
  }
}

bool stopRequested(const UUID& id) {
  std::scoped_lock guard(state().lock);
  auto found = state().runs.find(id);
  return found != state().runs.end() && found->second.stopRequested;
}

void finish(const UUID& id) {
  std::optional<Run> removed;
  {
    std::scoped_lock guard(state().lock);
    auto found = state().runs.find(id);
    if (found == state().runs.end()) return;
    removed = found->second;
    state().runs.erase(found);
  }
  auto saved = record();
  // The file may already name a newer run, so it is removed only when its pid is that of the run
  // just finished.
  if (saved && saved->pid == removed->pid) {
    std::error_code ignored;
    Paths::removeFileAt(recordFile(), ignored);
  }
}

std::optional<Record> record() {
  auto text = readWholeFileText(recordFile(), 1'000'000);
  if (!text) return std::nullopt;
  auto parsed = JSONRead::object(*text);
  if (!parsed) return std::nullopt;
  const nlohmann::json& json = *parsed;
  try {
    Record result;
    auto pid = json.at("pid").get<std::int64_t>();
    // Checked before narrowing to pid_t: 4294967297 cut to 32 bits would become 1, a different
    // process.
    if (pid < INT32_MIN || pid > INT32_MAX) return std::nullopt;
    result.pid = static_cast<pid_t>(pid);
    result.helper = json.at("helper").get<std::string>();
    result.started = Date{json.at("started").get<double>()};
    result.archiverFolders = json.at("archiverFolders").get<std::vector<std::string>>();
    return result;
  } catch (const nlohmann::json::exception&) {
    // A missing key or a value of the wrong type throws and makes the whole record count as
    // absent.
    return std::nullopt;
  }
}

std::vector<Run> runs() {
  std::scoped_lock guard(state().lock);
  std::vector<Run> result;
  for (const auto& [id, run] : state().runs) result.push_back(run);
  return result;
}

bool isHelper(pid_t pid, const std::string& path, const ProcessInfo& info) {
  // To kill(), 0 and negative numbers mean process groups, and 1 is the init process, so none of
  // them may get through.
  if (pid <= 1 || pid == ::getpid() || !info.isAlive(pid)) return false;
  auto program = info.executablePath(pid);
  return program && *program == path;
}

bool stopLeftover(const fs::path& currentHelper, const ProcessInfo& info, Clock& clock) {
  auto saved = record();
  if (!saved) return false;
  {
    std::scoped_lock guard(state().lock);
    for (const auto& [id, run] : state().runs) {
      // A pid from the map belongs to this instance's own run, not a leftover; its process and its
      // record are both left alone.
      if (run.pid == saved->pid) return false;
    }
  }
  // Only the helper this app would run now, never whatever the file names.
  const bool ours = !currentHelper.empty() && saved->helper == currentHelper.string();
  bool signalled = false;
  if (ours && isHelper(saved->pid, saved->helper, info)) {
    ::kill(saved->pid, SIGTERM);
    signalled = true;
    auto deadline = clock.now() + leftoverGrace;
    const std::string real = realOrSame(saved->helper);
    // Up to two seconds, looking every 50 ms, for the helper to end by itself. It also stops once
    // the pid runs another program, as a freed pid can be reused; real paths are compared so a
    // link to the helper still counts as the helper.
    while (clock.now() < deadline && info.isAlive(saved->pid)) {
      auto program = info.executablePath(saved->pid);
      if (!program || realOrSame(*program) != real) break;
      clock.sleep(lookPause);
    }
    // Asked again right before SIGKILL, because the pid may have passed to another process during
    // the wait.
    if (isHelper(saved->pid, saved->helper, info)) ::kill(saved->pid, SIGKILL);
  }
  // Also clears a stale record whose process is long gone. A helper that still shows as running,
  // even just after SIGKILL, keeps its record for a later call.
  if (!isHelper(saved->pid, saved->helper, info)) {
    clearArchiverLeftovers(*saved);
    std::error_code ignored;
    Paths::removeFileAt(recordFile(), ignored);
  }
  return signalled;
}

bool stopLeftover() { return stopLeftover(StoreClient::pipelineHelper(), *ProcessInfo::shared()); }

int stopForPlay(std::chrono::milliseconds wait, const fs::path& currentHelper,
                const ProcessInfo& info, Clock& clock) {
  int asked = 0;
  {
    std::scoped_lock guard(state().lock);
    // This only sets flags; each run has to notice through stopRequested() and call finish()
    // itself.
    for (auto& [id, run] : state().runs) run.stopRequested = true;
    asked = static_cast<int>(state().runs.size());
  }
  auto deadline = clock.now() + wait;
  while (true) {
    {
      // The lock is held just for this look, since finish() needs it to take a run out. Looking
      // before the deadline test means a wait of zero still checks once.
      std::scoped_lock guard(state().lock);
      if (state().runs.empty()) break;
    }
    if (clock.now() >= deadline) break;
    clock.sleep(lookPause);
  }
  // Comes after the wait, so runs that finished have already removed their record. The total
  // counts runs asked, including those still going at the deadline.
  int total = asked + (stopLeftover(currentHelper, info, clock) ? 1 : 0);
  if (total > 0) Log::info("launch", "shader-prep.stopped-for-play", {{"runs", total}});
  return total;
}

int stopForPlay(std::chrono::milliseconds wait) {
  return stopForPlay(wait, StoreClient::pipelineHelper(), *ProcessInfo::shared());
}

}  // namespace ombrel::BackgroundWarmUps
