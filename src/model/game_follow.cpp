// Following running games on every poll cycle: play starts and ends, the first window, the
// end of a launch task, and the bookkeeping left at quit.
#include <algorithm>
#include <utility>

#include "base/log.h"
#include "base/paths.h"
#include "engine/engine_health.h"
#include "model/app_model.h"
#include "model/task_runner.h"
#include "stores/store_client.h"

namespace ombrel {

// A game that is being closed or is marked windowless still runs, but its time doesn't count.
// follow builds the set it gives the tracker from this.
bool AppModel::isCountingPlay(const std::string& gameID) const {
  return running->games.contains(gameID) && !closing->contains(gameID) &&
         !windowless->contains(gameID);
}

// One poll cycle. The games in the snapshot are compared with those already followed, and the
// differences become starts and ends: with a and b followed and b and c running, c is started, b
// is left as it is, and a is taken apart unless its launch is still going. Launch progress, late
// starts, play time and the window check come after that, since they rely on the updated
// bookkeeping.
void AppModel::follow(const Processes::Snapshot& snapshot) {
  assertMain();
  const Date now = setup_.now();
  announceStoreRecoveries();
  const std::set<std::string> runningSet = snapshot.games;
  // A copy of the followed ids, because the two loops below change playingSince through
  // startedPlaying and takeApart.
  std::set<std::string> playingSet;
  for (const auto& [game, at] : playingSince.get()) playingSet.insert(game);

  std::set<std::string> started;
  // True on the first cycle only. A game found running then may have been started before this
  // model began to follow games, so its earlier timeline is looked for.
  const bool firstCycle = !std::exchange(followedOnce, true);
  for (const std::string& game : runningSet)
    if (!playingSet.contains(game)) {
      startedPlaying(game, now);
      started.insert(game);
      if (firstCycle) takeUpLeftPlay(game, now);
    }
  // A game whose launch is still going is kept even when its process is missing from the snapshot.
  // Once the launch has ended, the next cycle without the process takes it apart.
  for (const std::string& game : playingSet)
    if (!runningSet.contains(game) && !launches->contains(game)) takeApart(game, now);

  if (runQuestion.get() && !setup_.ports.runReports->pendingQuestion(now))
    runQuestion.set(std::nullopt);
  expireTransientNotices(now);
  forgetClosedStores(now);
  if (runningSet != playingSet) tellPlayChanged();

  // Walks a copy, as the body modifies launches.
  for (const auto& [game, progress] : std::map<std::string, LaunchProgress>(launches.get())) {
    const Game* known = library->game(GameID{game});
    if (!known || !known->store) continue;
    const bool clientRuns = snapshot.clients.contains(*known->store);
    LaunchProgress changed = progress;
    changed.storeOpen = clientRuns;
    // The step moves on only when the store's client runs and the request has been sent; an open
    // client alone updates storeOpen and leaves the step as it was.
    if (clientRuns && changed.requestSent &&
        std::holds_alternative<LaunchProgress::Step::OpeningStore>(changed.current.value))
      changed.current = LaunchProgress::Step::startingGame();
    if (changed != progress) {
      const std::string id = game;
      launches.modify([&](auto& map) { map[id] = changed; });
    }
  }
  // The wait for the window starts with the game's process. The launch task ends a launch
  // poll later; starting the wait only then showed the game as playing in between, then as
  // starting again.
  for (const std::string& game : started)
    if (auto launch = launches->find(game); launch != launches->end())
      keepProgressUntilWindow(game, launch->second);
  // Comes after the starts above: a game that appeared in this cycle has already had its late
  // start cleared by startedPlaying, so it isn't dropped here.
  for (const std::string& game : tasks->dueLateStarts(now)) dropLateStart(game);
  dropStaleTuningSessions();

  // Fetched once and then kept across cycles. Without one from the port, a plain counter continues
  // from the port's play time.
  if (!tracker) tracker = setup_.ports.playSession->tracker();
  if (!tracker) tracker = std::make_shared<PlaytimeCounter>(setup_.ports.playSession->playtime());
  // Renamed before the tick below, so this cycle's time is counted under the new id.
  if (!library->aliases().empty()) tracker->rename(library->aliases(), now);
  // Run reports and logged plays follow a game to its new id as play time does.
  if (!library->aliases().empty() && setup_.ports.runReports) {
    std::map<std::string, std::string> renamed;
    for (const auto& [from, to] : library->aliases()) renamed[from.rawValue] = to.rawValue;
    if (setup_.ports.runReports->applyAliases(renamed))
      runQuestion.set(setup_.ports.runReports->pendingQuestion(now));
  }
  std::set<std::string> counting;
  for (const std::string& game : runningSet)
    if (isCountingPlay(game)) counting.insert(game);
  const std::set<std::string> ended = tracker->tick(counting, now);
  const Playtime total = tracker->playtime();
  // A changed total is not always published: while events are inactive it waits until a game has
  // ended or the tracker says the shown value no longer reads the same.
  if (total != playtime.get() &&
      (setup_.ports.events->isActive() || !ended.empty() || !tracker->readsAsShown(playtime.get())))
    playtime.set(total);

  learnFromPlay(runningSet, now);
  // Runs at most once per model, on the first cycle with a running game. The flag is set before
  // the work is spawned, so the next cycle can't spawn it again.
  if (!runningSet.empty() && !prunedEngines && !isDemo) {
    prunedEngines = true;
    if (setup_.pruneEngines) spawn([prune = setup_.pruneEngines](std::stop_token) { prune(); });
  }
  trimClientLogs(now);
  // Last, so that a game started in this cycle already has its entry in playingSince, which the
  // check requires.
  checkWindows();
}

void AppModel::startedPlaying(const std::string& gameID, const Date& now) {
  // launchEnded notes a late start when a launch failed before its game appeared. The game is here
  // after all, so the note goes, and with it the retry stored under the returned id.
  if (tasks->lateStarts.contains(gameID)) {
    std::optional<std::string> cleared;
    tasks.modify([&](TaskCenter& center) { cleared = center.clearLateStart(gameID); });
    if (cleared) runner().retries.erase(*cleared);
  }
  beginRunSession(gameID, now);
  playingSince.modify([&](auto& map) { map[gameID] = now; });
  // The game runs: an arming its launch took is used up.
  launchArmings.erase(gameID);
  if (auto timeline = timelines.find(gameID); timeline != timelines.end())
    timeline->second->record(Timeline::Step::gameProcess);
  recordProgramStamp(gameID);
  if (auto recorder = captures.find(gameID); recorder != captures.end()) {
    // A capture that can't start is dropped and logged, and play goes on without it. Since the
    // entry is erased, takeApart later finds no recorder to stop.
    try {
      recorder->second->start();
    } catch (const std::exception& error) {
      captures.erase(recorder);
      Log::error("model", "capture.start-failed",
                 {{"game", gameID}, {"error", std::string(error.what())}});
    }
  }
}

// Gives a game that was already running its earlier timeline back. A game with a timeline or a
// launch of its own is skipped, as it is already being tracked. The file is read on a spawned task
// and the result is posted to the main queue, where the state has to be checked again because
// polls may have run in between.
void AppModel::takeUpLeftPlay(const std::string& gameID, const Date& now) {
  if (isDemo || timelines.contains(gameID) || launches->contains(gameID)) return;
  // Counts from 0 at this call on the continuous clock, so changes to the wall clock don't distort
  // the resumed timeline.
  Timeline::Elapsed sinceNow = [clock = setup_.continuousNow, from = setup_.continuousNow()] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(clock() - from);
  };
  // The sessions folder is read off the main thread.
  spawn([weak = weak_from_this(), main = setup_.main, gameID, before = earlierRunsBefore, now,
         sinceNow = std::move(sinceNow)](std::stop_token) {
    std::shared_ptr<Timeline> resumed =
        Timeline::resume(gameID, Paths::sessionLogs(), before, now, sinceNow);
    if (!resumed) return;
    main->post([weak, gameID, resumed] {
      auto self = weak.lock();
      if (!self) return;
      // Gone by the time its file was read: it exited without the player's stop.
      if (!self->playingSince->contains(gameID)) {
        resumed->gameExited(false);
        return;
      }
      // A timeline set up while the file was being read wins over the resumed one.
      if (self->timelines.contains(gameID)) return;
      self->timelines[gameID] = resumed;
      // A window seen in the earlier run counts as seen, so checkWindows doesn't look for it
      // again.
      if (resumed->reached(Timeline::Step::gameWindow)) self->windowsSeen.insert(gameID);
    });
  });
}

// Ends the play of a game whose process is gone: first clears what was kept for it, then stops its
// capture and closes its timeline, and last passes the outcome to the run session, the run record
// and the store.
void AppModel::takeApart(const std::string& gameID, const Date& now) {
  // Read before the entry is erased below; the debug session, the tuning session and the run
  // records still need the start date.
  const std::optional<Date> started = [&]() -> std::optional<Date> {
    auto found = playingSince->find(gameID);
    if (found == playingSince->end()) return std::nullopt;
    return found->second;
  }();
  playingSince.modify([&](auto& map) { map.erase(gameID); });
  windowsSeen.erase(gameID);
  if (openingWindows->contains(gameID))
    openingWindows.modify([&](auto& map) { map.erase(gameID); });
  launchControls.erase(gameID);
  if (closing->contains(gameID)) closing.modify([&](auto& map) { map.erase(gameID); });
  if (windowless->contains(gameID)) windowless.modify([&](auto& map) { map.erase(gameID); });
  closingWatches.erase(gameID);
  windowlessWatches.erase(gameID);
  if (readyCheck.get() && readyCheck.get()->gameID == gameID) readyCheck.set(std::nullopt);
  queueShaderPrep(gameID, now);
  debugSessionEnded(DebugLoggingPlan::SessionKind::game, started);

  std::optional<std::filesystem::path> captureFolder;
  if (auto recorder = captures.find(gameID); recorder != captures.end()) {
    // Holds its own reference, so the recorder outlives the erased entry until it has stopped and
    // given its folder.
    std::shared_ptr<CaptureRecorder> capture = recorder->second;
    captures.erase(recorder);
    capture->stop();
    captureFolder = capture->folder();
    // A tuning session records frames for itself; its result shows only when asked for.
    const auto tuning = tuningSessions.find(gameID);
    if (tuning == tuningSessions.end() || tuning->second.alsoPerformance)
      performanceResult.set(gameID);
  }
  // With no known start the session counts as starting now, which gives it no length.
  finishTuningSession(gameID, started.value_or(now), now, captureFolder);

  bool stopped = false;
  // Has to be known before the timeline ends below, since it decides whether the exit was asked
  // for.
  tasks.modify([&](TaskCenter& center) { stopped = center.unmarkStopping(gameID); });
  bool closedAtStart = false;
  if (auto found = timelines.find(gameID); found != timelines.end()) {
    std::shared_ptr<Timeline> timeline = found->second;
    timelines.erase(found);
    // gameExited stands on the left so that it runs for each exit, also a requested one; only an
    // exit that nobody asked for can count as closed at start.
    closedAtStart = timeline->gameExited(stopped) && !stopped;
  }
  const Game* game = library->game(GameID{gameID});
  if (closedAtStart) postClosedAtStart(gameID);
  endRunSession(gameID, started, now, closedAtStart);
  recordRun(gameID, started, now, closedAtStart, stopped);
  refreshGamePageAfterPlay(gameID);
  if (game) {
    quitStoreAfterPlay(gameID, closedAtStart);
    for (const Game& other : library->games(game->bottle))
      if (!other.settings.metalfxDLSS) releaseMetalFX(other);
  }
}

void AppModel::postClosedAtStart(const std::string& gameID) {
  IssueContext context = namingGame(gameID);
  if (const Game* game = library->game(GameID{gameID})) context.store = game->store;
  const Issue issue = setup_.ports.issues->issue(IssueCode::gameClosedAtStart,
                                                 ActivityItem::Scope::game(gameID), context);
  tasks.modify([&](TaskCenter& center) { center.post(issue); });
  std::weak_ptr<AppModel> weak = weak_from_this();
  // Keeps the id instead of a pointer to the game, and a weak reference to the model. Both are
  // looked up when the retry runs, as either may be gone by then.
  runner().retries[issue.id] = [weak, gameID] {
    auto self = weak.lock();
    if (!self) return;
    if (const Game* again = self->library->game(GameID{gameID})) self->advance(*again);
  };
  post([gameID, issueID = issue.id](AppModel& self) {
    self.checkWindowsFilesAfterEarlyClose(gameID, issueID);
  });
}

// Handles a game that exited during its launch before a poll saw it, so that takeApart will never
// run for it. False means that a poll did see it and the normal end of play applies; true means
// that it is dealt with here or that its launch is already over. The entry in launches stays for
// launchEnded to remove.
bool AppModel::closedBeforeSeen(const std::string& gameID) {
  assertMain();
  if (!launches->contains(gameID)) return true;
  if (playingSince->contains(gameID)) return false;
  launchControls.erase(gameID);
  if (auto found = timelines.find(gameID); found != timelines.end()) {
    std::shared_ptr<Timeline> timeline = found->second;
    timelines.erase(found);
    timeline->record(Timeline::Step::gameExited);
    timeline->end(Timeline::Outcome::closedAtStart, IssueCode::gameClosedAtStart);
  }
  if (readyCheck.get() && readyCheck.get()->gameID == gameID) readyCheck.set(std::nullopt);
  dropUnplayedCapture(gameID);
  forgetSessionEngine(gameID);
  postClosedAtStart(gameID);
  return true;
}

void AppModel::dropUnplayedCapture(const std::string& gameID) {
  captures.erase(gameID);
  // An arming that the launch took is given back for the next launch. startedPlaying erases it
  // once the game runs, so a used one never comes back.
  if (launchArmings.erase(gameID)) armedCaptures.insert(gameID);
}

// A store stays remembered as long as one reason holds: its client runs, a launch waits for it, it
// is starting, or its quit is pending.
void AppModel::forgetClosedStores(const Date& now) {
  std::erase_if(storesOpenedForPlay, [&](Store store) {
    return !running->clients.contains(store) && !launchWaiting(store) &&
           !isStoreStarting(store, now) && !storeQuitPending.contains(store);
  });
}

// Closes the launch task's side, which may finish before or after the poll has seen the game. A
// failure without a start is noted as a late start, any other failure clears the launch's traces,
// and a success makes sure that the game is followed.
void AppModel::launchEnded(const std::string& gameID, std::exception_ptr error, bool didntStart) {
  assertMain();
  const Date now = setup_.now();
  std::optional<LaunchProgress> progress;
  if (auto found = launches->find(gameID); found != launches->end()) {
    progress = found->second;
    launches.modify([&](auto& map) { map.erase(gameID); });
  }
  if (error) {
    launchControls.erase(gameID);
    // The timeline and the capture are left in place here, so that startedPlaying can still use
    // them if the game appears before the deadline.
    if (didntStart && !playingSince->contains(gameID)) {
      tasks.modify(
          [&](TaskCenter& center) { center.noteLateStart(gameID, now.adding(lateStartSeconds)); });
    } else {
      timelines.erase(gameID);
      // With its timeline gone no window is looked for, so no wait for one is left showing.
      if (openingWindows->contains(gameID))
        openingWindows.modify([&](auto& map) { map.erase(gameID); });
      // For a game that already plays, the capture and the session engine are left alone, since
      // its play goes on and takeApart ends it.
      if (!playingSince->contains(gameID)) {
        dropUnplayedCapture(gameID);
        forgetSessionEngine(gameID);
      }
    }
  } else {
    const bool runs = running->games.contains(gameID);
    const bool followed = playingSince->contains(gameID);
    // The launch can end before a poll has taken the game up. Play then begins here, with one date
    // for both the play and its run session.
    if (!followed && runs) {
      playingSince.modify([&](auto& map) { map[gameID] = now; });
      beginRunSession(gameID, now);
    }
    // The poll began the wait when it saw the game; the last steps replace those it kept, and
    // a wait already over (the window seen, or dismissed) is not begun again.
    if (progress && runs && (!followed || openingWindows->contains(gameID)))
      keepProgressUntilWindow(gameID, *progress);
  }
  tellPlayChanged();
}

void AppModel::keepProgressUntilWindow(const std::string& gameID, const LaunchProgress& progress) {
  // checkWindows walks the timelines and skips games whose window was seen, so in either case
  // nothing would end this wait but the grace time.
  if (!timelines.contains(gameID) || windowsSeen.contains(gameID)) return;
  openingWindows.modify([&](auto& map) { map[gameID] = progress.awaitingWindow(); });
}

// A missing start date counts as over, so a wait without a followed game can't stay up. The limit
// itself is included: with a grace of 20 seconds, a start at 100 is over at 120.
bool AppModel::windowGraceOver(const std::optional<Date>& since, const Date& now) {
  return !since || now.secondsSince(*since) >= windowGrace;
}

void AppModel::expireTransientNotices(const Date& now) {
  // Collected first and erased afterwards, since erasing from the map while walking it would
  // invalidate the loop's iterator.
  std::vector<std::string> gone;
  for (const auto& [game, progress] : openingWindows.get()) {
    auto since = playingSince->find(game);
    if (windowGraceOver(since == playingSince->end() ? std::nullopt : std::optional(since->second),
                        now))
      gone.push_back(game);
  }
  if (!gone.empty())
    openingWindows.modify([&](auto& map) {
      for (const std::string& game : gone) map.erase(game);
    });
  if (sessionEnd.get() && now.secondsSince(sessionEnd.get()->ended) >= SessionEnd::lifetime)
    sessionEnd.set(std::nullopt);
}

void AppModel::cancelLaunch(const std::string& gameID) {
  if (isDemo) return;
  // A wait for the window means that the process has already appeared, so cancelling only
  // dismisses the wait and leaves the game running. Before that point the launch task itself is
  // cancelled.
  if (openingWindows->contains(gameID)) {
    openingWindows.modify([&](auto& map) { map.erase(gameID); });
    return;
  }
  cancelWork(TaskCenter::launchKey(gameID));
}

void AppModel::skipWarmUp(const std::string& gameID) {
  if (auto control = launchControls.find(gameID); control != launchControls.end())
    control->second->skip();
}

void AppModel::recordOnAllTimelines(Timeline::Step step) {
  for (const auto& [game, timeline] : timelines) timeline->record(step);
}

// Looks for the first window of followed games off the main thread, one check at a time.
// checkingWindows is set before the task is spawned and cleared by its posted result, so polls in
// between return at once.
void AppModel::checkWindows() {
  if (checkingWindows) return;
  std::vector<std::pair<std::string, std::set<pid_t>>> candidates;
  for (const auto& [game, timeline] : timelines) {
    if (!playingSince->contains(game) || windowsSeen.contains(game)) continue;
    if (!library->game(GameID{game})) continue;
    auto pids = running->gamePIDs.find(game);
    if (pids == running->gamePIDs.end() || pids->second.empty()) continue;
    candidates.emplace_back(game, std::set<pid_t>(pids->second.begin(), pids->second.end()));
  }
  if (candidates.empty()) return;
  checkingWindows = true;
  spawn([weak = weak_from_this(), candidates, windows = setup_.windows,
         main = setup_.main](std::stop_token) {
    std::vector<std::string> shown;
    // When the windows can't be listed, nothing counts as shown, but the result is still posted.
    // Without that post the flag would stay set and no later poll would check again.
    const std::optional<std::vector<WindowInfo>> list = windows->windows();
    if (list) {
      for (const auto& [game, pids] : candidates)
        if (GameWindows::showsWindow(*list, pids)) shown.push_back(game);
    }
    main->post([weak, shown] {
      auto self = weak.lock();
      if (!self) return;
      self->checkingWindows = false;
      for (const std::string& game : shown) {
        // The window may have been marked as seen while the check ran, for example by a resumed
        // timeline; the step is then not recorded a second time.
        if (!self->windowsSeen.insert(game).second) continue;
        if (auto timeline = self->timelines.find(game); timeline != self->timelines.end())
          timeline->second->record(Timeline::Step::gameWindow);
        if (self->openingWindows->contains(game))
          self->openingWindows.modify([&](auto& map) { map.erase(game); });
      }
    });
  });
}

void AppModel::trimClientLogs(const Date& now) {
  if (isDemo || running->clients.empty()) return;
  // Polls come more often than trimming is wanted: after a trim at 100 seconds, a cycle at 159
  // returns here and one at 160 trims again.
  if (now.secondsSince(clientLogsTrimmedAt) < 60) return;
  clientLogsTrimmedAt = now;
  std::set<Store> except;
  for (const auto& [game, recorder] : captures)
    if (const Game* known = library->game(GameID{game}); known && known->store)
      except.insert(*known->store);
  // The clients are copied into the task, as the running state may change on the main thread
  // meanwhile.
  spawn([clients = running->clients, except](std::stop_token) {
    StoreClient::trimClientLogs(clients, except);
  });
}

void AppModel::finishPlayAtQuit() {
  const Date now = setup_.now();
  if (tracker) tracker->flush(now);
  stopShaderPrepAtQuit();
  // Only captures of games in play are stopped. Erasing returns the next position, which is why
  // the loop header has no increment.
  for (auto recorder = captures.begin(); recorder != captures.end();) {
    if (playingSince->contains(recorder->first)) {
      recorder->second->stop();
      recorder = captures.erase(recorder);
    } else {
      ++recorder;
    }
  }
  discardTuningSessions();
}

}  // namespace ombrel
