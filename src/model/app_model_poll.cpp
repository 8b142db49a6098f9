// The poll loop over running games, the per-cycle upkeep and the watches it drives.
#include <algorithm>

#include "base/log.h"
#include "base/serial_queue.h"
#include "bottles/bottle.h"
#include "bottles/bottle_services.h"
#include "core/paths.h"
#include "launch/session_plan.h"
#include "model/app_model.h"

namespace ombrel {

// Clearing the flag stops the chain even when a snapshot is already on its way: its main-queue
// step checks polling_ and returns before it schedules another wait. The waiter doesn't exist
// until the first wait, hence the null check.
void AppModel::stopPolling() {
  polling_ = false;
  if (exits_) exits_->cancel();
}

// Every item has to be empty. A single pending launch, starting store, capture or shader job is
// enough to keep the long wait from being chosen.
bool AppModel::atRest() const {
  return running->games.empty() && running->clients.empty() && running->programs.empty() &&
         launches->empty() && storesStarting->empty() && captures.empty() &&
         !shaderPrep.get() && shaderQueue.empty();
}

// Acts only when the current wait is the long one and something has begun since. Clearing the flag
// first makes a second call before the next cycle do nothing.
void AppModel::wakeFromRest() {
  if (!resting_ || atRest()) return;
  resting_ = false;
  exits().wake();
}

// One link of a chain: the worker takes a snapshot, the main queue applies it, and waitForExits
// calls this again with the next cycle number. The next cycle is scheduled only after the current
// one is applied, so snapshots of one chain don't overlap.
void AppModel::pollOnce(long long cycle) {
  resting_ = false;
  if (!polling_) return;
  std::weak_ptr<AppModel> weak = weak_from_this();
  // The worker gets a shared, constant copy of the library and so never reads the observable value
  // owned by the main thread. The copy is reused for as long as polledLibrary_ stays set.
  if (!polledLibrary_) polledLibrary_ = std::make_shared<const GameLibrary>(library.get());
  // One worker for the model's life reads the process table, so a cycle starts no thread.
  if (!pollWorker_) pollWorker_ = std::make_unique<SerialQueue>();
  pollWorker_->async([weak, cycle, lib = polledLibrary_, take = setup_.snapshot,
                      main = setup_.main] {
    Processes::Snapshot snapshot = take(*lib);
    main->post([weak, cycle, snapshot = std::move(snapshot)] {
      auto self = weak.lock();
      // The model may have gone, or polling may have stopped, while the process table was read.
      // Returning here drops the snapshot and ends the chain, since nothing schedules the next
      // cycle.
      if (!self || !self->polling_) return;
      self->applySnapshot(snapshot, cycle);
      self->pollCycles_ = cycle + 1;
      self->waitForExits(cycle + 1);
    });
  });
}

void AppModel::waitForExits(long long cycle) {
  std::vector<pid_t> pids;
  // The process IDs of all running games go into one flat list; which game each belongs to doesn't
  // matter for the wait.
  for (const auto& [game, gamePIDs] : running->gamePIDs)
    pids.insert(pids.end(), gamePIDs.begin(), gamePIDs.end());
  GameExits& waiter = exits();
  waiter.watch(pids);
  // With nothing of the engine running, the process table and the files are looked at less
  // often; a game or store starting ends the wait.
  resting_ = running->games.empty() && atRest();
  const auto timeout = resting_ ? setup_.restWait : pollWait();
  // Timed on the main queue's clock: no thread waits out the cycle.
  waiter.wait(timeout, [weak = weak_from_this(), cycle] {
    // Holding the model weakly lets it be destroyed during a wait; the callback then does nothing.
    if (auto self = weak.lock()) self->pollOnce(cycle);
  });
}

std::chrono::milliseconds AppModel::pollWait() const {
  if (running->games.empty()) return setup_.idleWait;
  // The window is looked for once a cycle, so a long wait would keep the game showing as
  // starting for seconds after it drew its first frames.
  for (const auto& [game, progress] : openingWindows.get())
    if (running->games.contains(game) && !windowsSeen.contains(game))
      return std::min(setup_.windowWait, setup_.busyWait);
  return setup_.busyWait;
}

// The new snapshot must be stored before the rest runs, because the file check, the activity test
// and the upkeep all read running and not the argument.
void AppModel::applySnapshot(const Processes::Snapshot& snapshot, long long cycle) {
  assertMain();
  const Date now = setup_.now();
  const bool changed = snapshot != running.get();
  if (changed) {
    running.set(snapshot);
    // Looks for a match first, so that storesStarting is modified only when a store that was
    // starting now has its client running.
    const bool started = std::any_of(snapshot.clients.begin(), snapshot.clients.end(),
                                     [&](Store s) { return storesStarting->contains(s); });
    if (started)
      storesStarting.modify([&](auto& starting) {
        for (Store store : snapshot.clients) starting.erase(store);
      });
  }
  checkFilesIfDue(changed, cycle, now);
  // A playing or starting game holds the compatibility scans back; once none is left, the
  // games held back are picked up.
  const bool active = hasGameActivity();
  // exchange stores the new state and returns the old one, so the scan runs only on the change
  // from active to inactive. Held true and now false scans; false followed by false doesn't.
  if (compatHeld->exchange(active) && !active)
    scanCompatibility(librarySources.file, librarySources.discovered,
                      librarySources.disk.programs);
  follow(running.get());
  // A capture logs the frames of the game's programs through their overlay.
  for (const auto& [gameID, recorder] : captures) {
    // A game without known processes still hands its recorder an empty list, which replaces what
    // the recorder was given in the cycle before.
    std::vector<CapturedProgram> programs;
    if (auto pids = running->gamePIDs.find(gameID); pids != running->gamePIDs.end())
      for (const Processes::Program& program : running->programs)
        if (std::find(pids->second.begin(), pids->second.end(), program.pid) != pids->second.end())
          programs.push_back({program.pid, program.exe});
    recorder->watch(std::move(programs));
  }
  pollUpkeep(now);
  if (tasks->needsPrune(now)) tasks.modify([&](TaskCenter& center) { center.prune(now); });
  for (const auto& observer : polled_) observer();
  // While events are active the view is updated every cycle; otherwise once 60 seconds have passed
  // since it was last worked out.
  if (setup_.ports.events->isActive() || now.secondsSince(viewWorkedOutAt) >= 60)
    scheduleViewUpdate();
}

// A changed snapshot is always due. With no game running, an unchanged one is due on even cycles,
// so 4 checks and 5 doesn't. With a game running, it takes 30 seconds since the last check or
// active events.
void AppModel::checkFilesIfDue(bool changed, long long cycle, const Date& now) {
  bool due = changed;
  if (!due && running->games.empty()) due = cycle % 2 == 0;
  if (!due && !running->games.empty())
    due = now.secondsSince(filesCheckedAt) >= 30 || setup_.ports.events->isActive();
  if (due) checkStoreFiles(now);
}

TaskCenter::StoreLookup AppModel::storeLookup() const {
  // The lookup owns a copy of the library, so it stays valid and gives the same answers if the
  // model's library changes later. An unknown game and a game without a store both give nullopt.
  return [lib = library.get()](const std::string& gameID) -> std::optional<Store> {
    const Game* game = lib.game(GameID{gameID});
    if (!game) return std::nullopt;
    return game->store;
  };
}

bool AppModel::hasBlockingActivity(const Game& game) const {
  return tasks->blocker(ActivityItem::Scope::game(game.id.rawValue), storeLookup()).has_value();
}

// The order of the tests is the priority: a running game is playing even if a task blocks it, and
// a launch or blocking task hides setup and install. Games without a store skip the missing and
// setup tests.
AppModel::Action AppModel::action(const Game& game) const {
  const std::string& id = game.id.rawValue;
  if (running->games.contains(id)) return {ActionKind::playing, std::nullopt};
  if (launches->contains(id)) return {ActionKind::busy, std::nullopt};
  if (hasBlockingActivity(game)) return {ActionKind::busy, std::nullopt};
  if (game.store) {
    if (std::holds_alternative<InstallState::Missing>(game.state.value))
      return {ActionKind::unavailable, std::nullopt};
    // Both the bottle and the client must be ready; the store is returned along with the action so
    // the caller knows which one to set up.
    if (!bottleReady->contains(*game.store) || !clientReady->contains(*game.store))
      return {ActionKind::setUp, game.store};
  }
  if (game.isInstalled()) return {ActionKind::play, std::nullopt};
  return {ActionKind::install, std::nullopt};
}

void AppModel::pollUpkeep(const Date& now) {
  assertMain();
  if (isDemo) return;
  countEndedStoreSessions();
  checkGameWindows();
  stepShaderQueue(now);
  // A finished preparation lingers for a while before it is cleared. Until then it also counts in
  // atRest and keeps the loop off the long wait. An unfinished one has no finishedAt and is left
  // alone.
  if (shaderPrep.get() && shaderPrep.get()->finishedAt &&
      now.secondsSince(*shaderPrep.get()->finishedAt) >= PostPlayShaders::finishedLinger)
    shaderPrep.set(std::nullopt);
  checkAgentLogs(now);
}

// Closing and windowless watches.

namespace {
// An empty mainPIDs means the game's main program is known but not running, so closing isn't
// judged. The windowless test uses all processes instead.
struct WindowCheck {
  std::string game;
  std::optional<std::set<pid_t>> mainPIDs;
  std::set<pid_t> all;
};
// An empty field means not known, and the matching watch is then left as it was.
struct WindowResult {
  std::string game;
  std::optional<GameWindows::State> closing;
  std::optional<bool> hasWindow;
};
}  // namespace

// State of ended games is dropped on every call, even while a window check is still out. After
// that at most one check is started, and its results come back through noteClosing and
// noteWindowless.
void AppModel::checkGameWindows() {
  assertMain();
  std::erase_if(closingWatches, [&](const auto& entry) { return !isRunning(entry.first); });
  // Loops over a copy because the body erases from the original map.
  for (const auto& entry : std::map<std::string, Date>(closing.get())) {
    const std::string& id = entry.first;
    if (!isRunning(id)) closing.modify([&id](auto& map) { map.erase(id); });
  }
  std::erase_if(windowlessWatches, [&](const auto& entry) { return !isRunning(entry.first); });
  if (std::any_of(windowless->begin(), windowless->end(),
                  [&](const auto& entry) { return !isRunning(entry.first); })) {
    windowless.modify([&](auto& map) {
      std::erase_if(map, [&](const auto& entry) { return !isRunning(entry.first); });
    });
  }
  if (checkingClosing) return;
  std::vector<WindowCheck> checks;
  for (const auto& [game, at] : playingSince.get()) {
    auto pids = running->gamePIDs.find(game);
    if (pids == running->gamePIDs.end() || pids->second.empty()) continue;
    WindowCheck check{.game = game,
                      .mainPIDs = std::nullopt,
                      .all = std::set<pid_t>(pids->second.begin(), pids->second.end())};
    const Game* found = library->game(GameID{game});
    if (found && found->mainExe) {
      std::set<pid_t> named;
      // Programs are matched by name within the bottle, then limited to this game's own processes.
      // With processes 10 and 11 and the main program at 11, mainPIDs is {11} and all is {10, 11}.
      for (pid_t pid : running->programsNamed(*found->mainExe, found->bottle))
        if (check.all.contains(pid)) named.insert(pid);
      if (!named.empty()) check.mainPIDs = std::move(named);
    } else {
      check.mainPIDs = check.all;
    }
    checks.push_back(std::move(check));
  }
  // Must return before the flag is set: with no check started, nothing would clear it again.
  if (checks.empty()) return;
  checkingClosing = true;
  spawn([weak = weak_from_this(), checks, windows = setup_.windows,
         main = setup_.main](std::stop_token) {
    const std::optional<std::vector<WindowInfo>> list = windows->windows();
    std::vector<WindowResult> results;
    for (const WindowCheck& check : checks) {
      WindowResult result{.game = check.game, .closing = std::nullopt, .hasWindow = std::nullopt};
      // With no window list there is nothing to say: no game counts as closing then.
      if (check.mainPIDs && list) result.closing = GameWindows::state(*list, *check.mainPIDs);
      if (list) result.hasWindow = GameWindows::showsWindow(*list, check.all);
      results.push_back(std::move(result));
    }
    main->post([weak, results] {
      auto self = weak.lock();
      if (!self) return;
      // Cleared even when no window list came back, so the next cycle can try again.
      self->checkingClosing = false;
      for (const WindowResult& result : results) {
        if (result.closing)
          self->noteClosing(*result.closing, result.game, self->setup_.continuousNow());
        if (result.hasWindow)
          self->noteWindowless(*result.hasWindow, result.game, self->setup_.suspendingNow());
      }
    });
  });
}

void AppModel::noteClosing(GameWindows::State state, const std::string& gameID,
                           ContinuousClock::time_point now) {
  // Asked again here because the game may have ended while the windows were listed; its watch is
  // then erased instead of stored.
  const bool runs = isRunning(gameID);
  ClosingWatch watch = closingWatches.contains(gameID) ? closingWatches[gameID] : ClosingWatch{};
  const bool isClosing = watch.update(state, runs, now);
  if (runs)
    closingWatches[gameID] = watch;
  else
    closingWatches.erase(gameID);
  if (isClosing) {
    // The time is written only on entry, so it keeps marking when closing was first noticed.
    if (!closing->contains(gameID)) {
      closing.modify([&](auto& map) { map[gameID] = setup_.now(); });
      Log::info("model", "game.closing", {{"game", gameID}});
    }
  } else if (closing->contains(gameID)) {
    closing.modify([&](auto& map) { map.erase(gameID); });
  }
}

void AppModel::noteWindowless(bool hasWindow, const std::string& gameID,
                              SuspendingClock::time_point now) {
  const bool runs = isRunning(gameID);
  auto found = windowlessWatches.find(gameID);
  // A game seen for the first time starts its watch at this moment.
  WindowlessWatch watch = found != windowlessWatches.end() ? found->second : WindowlessWatch(now);
  const bool isWindowless = watch.update(hasWindow, runs, now);
  if (runs)
    windowlessWatches.insert_or_assign(gameID, watch);
  else
    windowlessWatches.erase(gameID);
  if (isWindowless) {
    if (!windowless->contains(gameID)) {
      windowless.modify([&](auto& map) { map[gameID] = setup_.now(); });
      Log::info("model", "game.windowless", {{"game", gameID}});
    }
  } else if (windowless->contains(gameID)) {
    windowless.modify([&](auto& map) { map.erase(gameID); });
    Log::info("model", "game.window-back", {{"game", gameID}});
  }
}

// Battle.net agent logs.

void AppModel::checkAgentLogs(const Date& now) {
  assertMain();
  if (!bottleReady->contains(Store::battlenet)) return;
  if (scanningAgentLogs) return;
  // The first scan runs even without the client, as there is no report yet; later ones need it
  // running.
  if (agentLogs && !running->clients.contains(Store::battlenet)) return;
  if (now.secondsSince(agentLogsChecked) < 60) return;
  // Stamped at the start, so the 60 seconds between scans include the time a scan takes.
  agentLogsChecked = now;
  scanningAgentLogs = true;
  spawn([weak = weak_from_this(), scan = setup_.scanAgentLogs,
         folder = Paths::bottle(BottleID::battlenet()), since = now.adding(-86400),
         main = setup_.main](std::stop_token) {
    BattleNetAgentLog::Report report = scan(folder, since);
    main->post([weak, report] {
      auto self = weak.lock();
      if (!self) return;
      self->scanningAgentLogs = false;
      self->handleAgentLogReport(report, self->setup_.now());
    });
  });
}

// Works out how many failures are new. A first report counts only if its last failure is under 600
// seconds old: 5 failures, the last 120 seconds ago, give 5. Later reports count the increase, so
// 5 then 8 gives 3.
void AppModel::handleAgentLogReport(const BattleNetAgentLog::Report& report, const Date& now) {
  const std::optional<BattleNetAgentLog::Report> previous = agentLogs;
  agentLogs = report;
  std::int64_t lines = 0;
  if (!previous) {
    if (report.lastFailure && now.secondsSince(*report.lastFailure) < 600) lines = report.failures;
  } else {
    // The scan covers only the last 86400 seconds, so old failures drop out and the total can
    // fall; 8 then 6 gives 0, not -2.
    lines = std::max<std::int64_t>(0, report.failures - previous->failures);
  }
  if (lines < 1) return;
  const bool restartFixes = battlenetRestartWouldHelp();
  Log::info("model", "battlenet.2123", {{"lines", lines}, {"restartFixes", restartFixes}});
  const Issue issue = setup_.ports.issues->issue(IssueCode::battlenetUpdateLoop, std::nullopt, [&] {
    IssueContext context;
    context.store = Store::battlenet;
    context.restartFixes = restartFixes;
    return context;
  }());
  tasks.modify([&](TaskCenter& center) { center.post(issue); });
}

// True only when the play environment sets the variable to 1 and the saved session isn't confirmed
// to have started with that value. Without an engine there is no environment to compare, so the
// answer is false.
bool AppModel::battlenetRestartWouldHelp() const {
  const std::optional<std::filesystem::path> engine = engineFolder();
  if (!engine) return false;
  const Bottle bottle(Store::battlenet);
  const auto environment =
      bottle.playEnvironment(*engine, settings(), {}, BottleServices::fromShared());
  auto value = environment.find("CX_HACK_FILESYSTEM_TYPE");
  if (value == environment.end() || value->second != "1") return false;
  const auto saved = SessionPlan::savedSession(BottleID::battlenet(), SessionPlan::sessionsFile());
  // Any answer other than true counts as a mismatch.
  return SessionPlan::fingerprintMatches("CX_HACK_FILESYSTEM_TYPE", "1", saved) != true;
}

}  // namespace ombrel
