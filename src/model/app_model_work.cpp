// The model's background checks and the work it keeps one of at a time: the library scan,
// the debug-logging plan, the machine facts, shaders after play and the ready check, and
// its navigation requests.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "base/give_back_memory.h"
#include "base/log.h"
#include "core/localizer.h"
#include "core/paths.h"
#include "core/row_values.h"
#include "graphics/shader_cache.h"
#include "launch/direct_launcher.h"
#include "launch/timeline.h"
#include "model/app_location.h"
#include "model/app_model.h"

#include "platform/process_info.h"

namespace ombrel {

// Library scan.

void AppModel::scanLibrary(bool fresh) {
  // Scans never overlap: a request made during one only raises rescan, and finishScan starts a
  // single follow-up for all the requests that came meanwhile. The freshness flag only ever rises
  // here, so a plain request after a fresh one doesn't weaken it.
  assertMain();
  if (isDemo) return;
  if (scanning) {
    rescan = true;
    // A fresh request must not be served by a scan that trusts the stamps.
    rescanFresh = rescanFresh || fresh;
    return;
  }
  scanning = true;
  trace("scan");
  // A fresh scan is handed an empty cache, which leaves discovery no earlier findings to lean on.
  const ModelDiscovery::Cache cache = fresh ? ModelDiscovery::Cache{} : discovery;
  const std::vector<TuningProfile> inForce = profiles();
  ModelDiscovery::Scans scans = setup_.scans ? *setup_.scans : ModelDiscovery::Scans::live(inForce);
  if (!scanWorker_) scanWorker_ = std::make_unique<SerialQueue>();
  // Raised on the main thread before the work is queued and lowered on the worker after the result
  // is posted, so a count of zero means that no scan still has something to post.
  ++scansUnderWay_;
  // The queue is joined before the model's members go, so the count outlives the work.
  scanWorker_->async([weak = weak_from_this(), cache, scanCrossOver = settings().scanCrossOver,
                      inForce, scans = std::move(scans), scanner = scanner_,
                      bottles = Paths::bottles(), now = setup_.now(), main = setup_.main,
                      edits = libraryEdits, known = scanTaken_, underWay = &scansUnderWay_] {
    // Discovery comes first because the scanner takes its games and its missing libraries as
    // input.
    ModelDiscovery::Result result = ModelDiscovery::discover(cache, scanCrossOver, bottles, scans);
    LibraryScanner::Found found = scanner->scanSince(
        known, result.cache.games,
        ModelDiscovery::appsOnMissingDrives(result.cache.missingLibraries), inForce, now);
    // The worker touches no model state beyond the counter: the result goes to the main thread,
    // and is dropped there if the model has gone.
    main->post([weak, result = std::move(result), found = std::move(found), edits]() mutable {
      if (auto self = weak.lock()) self->finishScan(std::move(result), std::move(found), edits);
    });
    // After the post, as a spawned worker ends after its own.
    --*underWay;
  });
}

namespace {
// The scanner's reads of library.json already followed by a trim.
std::atomic<std::int64_t> trimmedReads{1};
}  // namespace

// Takes a scan's findings on the main thread. editsAtStart is the value libraryEdits had when the
// scan was asked for; a different value now means that the library was edited while the scan ran.
void AppModel::finishScan(ModelDiscovery::Result result, LibraryScanner::Found found,
                          std::uint64_t editsAtStart) {
  // Cleared first, because the follow-up at the end calls scanLibrary, which would otherwise see a
  // scan under way and only queue itself again.
  scanning = false;
  discovery = std::move(result.cache);
  // Equal offers are no change: a notice would rebuild the view for nothing.
  if (result.importsRescanned && discovery.imports != importCandidates.get())
    importCandidates.set(discovery.imports);
  // Without sources the scan found what the sources held already came from.
  if (found.sources) {
    LibraryScanner::Sources& sources = *found.sources;
    // The file this scan read may predate an edit made meanwhile, and showing it would turn
    // the library back; the edit asked for the next scan, which reads it. The rest still
    // counts, so requests that keep coming never hold back every scan's findings.
    const bool edited = libraryEdits != editsAtStart;
    if (edited) sources.file = librarySources.file;
    // Compared after the file part has been put back, so a scan that differs only in an outdated
    // file causes no rebuild.
    if (sources != librarySources) {
      // The scan's copy of the file is no longer the store's one the sources held.
      if (!(sources.file == librarySources.file)) librarySourcesFile.reset();
      librarySources = std::move(sources);
      rebuildLibrary();
    }
    // A revision is recorded only when all of the scan's sources were taken. After an edit the
    // file part was refused, so -1 stands in and the next scan isn't told that this revision is
    // already held.
    scanTaken_ = edited ? -1 : found.revision;
  }
  afterDiscovery();
  // Reading the file again (after the first start's reports, or an edit from outside) frees
  // the parse's pages only into the allocator's arenas, after the start-up's trim; what the
  // new file replaced is freed by now.
  if (const std::int64_t reads = scanner_->loads(); reads > trimmedReads.exchange(reads))
    spawn([](std::stop_token) { giveBackMemory(); });
  if (!rescan) return;
  rescan = false;
  // Both flags are cleared before the new scan starts, so a request that arrives during it is
  // counted as new, and an old fresh request doesn't make later scans fresh too.
  const bool fresh = rescanFresh;
  rescanFresh = false;
  scanLibrary(fresh);
}

// Debug logging.

void AppModel::setDebugPreset(std::optional<DebugPreset> preset) {
  assertMain();
  if (isDemo) return;
  std::optional<DebugLoggingPlan> next;
  if (preset)
    next = DebugLoggingPlan::make(*preset, DebugLoggingPlan::sessionsPerPlan, setup_.now());
  // Only the presets are compared. Picking the preset already in force leaves its plan alone, with
  // its start time and the sessions it has counted; picking none when there is no plan also ends
  // here.
  const std::optional<DebugPreset> current =
      debugPlan.get() ? std::optional(debugPlan.get()->preset) : std::nullopt;
  if (preset == current) return;
  // The plan is published and saved before the preference changes, so whatever setSettings sets
  // off finds a plan that already agrees with the new value.
  debugPlan.set(next);
  DebugLoggingPlan::save(next);
  if (settings().debugLogging != next.has_value()) {
    Preferences changed = settings();
    changed.debugLogging = next.has_value();
    setSettings(changed);
  }
}

// Brings the plan in line with the logging preference, the opposite direction to setDebugPreset.
// It writes nothing when the two already agree, so it can be called after any change of settings.
void AppModel::syncDebugPlan() {
  if (isDemo) return;
  const auto next =
      DebugLoggingPlan::reconcile(debugPlan.get(), settings().debugLogging, setup_.now());
  if (next == debugPlan.get()) return;
  debugPlan.set(next);
  DebugLoggingPlan::save(next);
}

// Counts one ended session against the plan. When afterSession returns nothing the plan is used
// up, and the logging preference is switched off with it.
void AppModel::debugSessionEnded(DebugLoggingPlan::SessionKind kind,
                                 const std::optional<Date>& startedAt) {
  if (isDemo || !debugPlan.get()) return;
  const DebugLoggingPlan plan = *debugPlan.get();
  if (!plan.counts(kind)) return;
  // A session that began before the plan did is not counted. One without a known start is, which
  // is how countEndedStoreSessions reports stores.
  if (startedAt && *startedAt < plan.startedAt) return;
  const std::optional<DebugLoggingPlan> next = plan.afterSession();
  debugPlan.set(next);
  DebugLoggingPlan::save(next);
  if (next) return;
  Log::info("model", "debug-logging.off", {{"preset", std::string(rawValue(plan.preset))}});
  if (settings().debugLogging) {
    Preferences changed = settings();
    changed.debugLogging = false;
    setSettings(changed);
  }
}

// Finds ended store sessions by comparing the stores running now with those of the previous call.
// If two were running and one is left, one session is counted.
void AppModel::countEndedStoreSessions() {
  const std::set<Store> now = running->clients;
  for (Store store : clientsBefore)
    if (!now.contains(store)) debugSessionEnded(DebugLoggingPlan::SessionKind::store, std::nullopt);
  // Replaced on every call, so an ended store is counted once and a store that starts again can be
  // counted again.
  clientsBefore = now;
}

// Start-up checks.

void AppModel::startBackgroundChecks() {
  const std::optional<DebugLoggingPlan> loaded = DebugLoggingPlan::load();
  // The saved plan may disagree with the logging preference, so it is reconciled before it is
  // published and written back only if that changed it.
  const auto reconciled =
      DebugLoggingPlan::reconcile(loaded, settings().debugLogging, setup_.now());
  debugPlan.set(reconciled);
  if (reconciled != loaded) DebugLoggingPlan::save(reconciled);
  // Forced, so the five-second limit in refreshMacFacts can't swallow the first probe.
  refreshMacFacts(true);
  if (!isDemo) setup_.ports.playSession->startMemoryPressureWatch();
  trace("chinaSignInBrowser");
  findChinaSignInBrowser();
  // Launches an earlier run left open when it quit end now, so nothing reads them as running.
  if (!isDemo) {
    // The cutoff is taken here and not on the worker, so a launch opened while the worker is still
    // starting falls after it and stays open.
    earlierRunsBefore = setup_.now();
    spawn([before = earlierRunsBefore](std::stop_token) {
      Timeline::closeLeftOpen(Paths::sessionLogs(), before);
    });
  }
  // A relaunch after a move that fell back to this copy says so, once.
  if (!isDemo) {
    if (const std::optional<std::string> notice = AppLocation::takeRelaunchNotice()) {
      const Issue issue{.id = "relaunch-failed@app",
                        .code = IssueCode::unexpected,
                        .scope = ActivityItem::Scope::app(),
                        .title = localized("The moved copy didn’t open", "relaunch"),
                        .message = *notice,
                        .recovery = Recovery::of(Recovery::Kind::none),
                        .log = std::nullopt};
      tasks.modify([&](TaskCenter& center) { center.post(issue); });
    }
  }
}

void AppModel::findChinaSignInBrowser() {
  if (isDemo) return;
  // Looking through the desktop entries and PATH reads the disk: off the main thread.
  spawn([weak = weak_from_this(), main = setup_.main](std::stop_token) {
    const std::optional<ChinaSignInBrowser> found = BattlenetChina::signInBrowser();
    main->post([weak, found] {
      auto self = weak.lock();
      // Compared on the main thread, where the value lives, so an unchanged answer sends no
      // notice.
      if (self && self->chinaSignInBrowser.get() != found) self->chinaSignInBrowser.set(found);
    });
  });
}

std::optional<std::string> AppModel::chinaSignInNote(
    const std::optional<ChinaSignInBrowser>& browser) {
  // Both branches return text: without a usable browser the note says what to install, otherwise
  // it names the browser that will open.
  if (!browser) {
    return localized(
        "NetEase sign-in needs Firefox, Chromium or Google Chrome: Battle.net only gets the "
        "finished sign-in back from those, not from another browser. Install one (Debian’s "
        "firefox-esr or chromium package), then sign in. Your default browser stays as it is.");
  }
  // Chromium hands the sign-in back as Chrome does; Linux has it where it lacks Chrome.
  const std::string_view title = *browser == ChinaSignInBrowser::firefox    ? "Firefox"
                                 : *browser == ChinaSignInBrowser::chromium ? "Chromium"
                                                                            : "Google Chrome";
  return localized("NetEase sign-in opens in ") + std::string(title) +
         localized(
             ", since Battle.net only gets the finished sign-in back from Firefox, Chromium or "
             "Google Chrome, not from another browser. Your default browser stays as it is.");
}

// Probes the machine on a worker and publishes what changed. Unforced calls are limited to one
// probe in five seconds: one that comes exactly 5 seconds after the last is still skipped.
void AppModel::refreshMacFacts(bool force) {
  assertMain();
  if (isDemo) return;
  const Date now = setup_.now();
  if (!force && now.secondsSince(macFactsCheckedAt) <= 5) return;
  macFactsCheckedAt = now;
  // Each probe gets its own number. If probe 4 starts while 3 is still out, the member holds 4 and
  // the late answer of 3 is thrown away.
  const long long probe = ++macProbeSerial_;
  spawn([weak = weak_from_this(), probe, facts = setup_.ports.macFacts,
         main = setup_.main](std::stop_token) {
    const MacFacts found = facts->probe();
    main->post([weak, probe, found] {
      auto self = weak.lock();
      // Probes can overlap; an older one that returns late must not undo a newer answer.
      if (!self || probe != self->macProbeSerial_) return;
      // The facts are compared one by one, so a change in one sends no notice for the others.
      if (found.findsProxy != self->macFindsProxy.get()) self->macFindsProxy.set(found.findsProxy);
      if (self->micStatus.get() != found.mic) self->micStatus.set(found.mic);
      if (self->gameModeFound.get() != found.gameMode) self->gameModeFound.set(found.gameMode);
    });
  });
}

void AppModel::watchGameModeFacts() {
  assertMain();
  if (isDemo || gameModeWatchStarted_) return;
  // Set before the worker starts, so a second call can't open a second watch. It isn't cleared
  // when no watch could be made, so that is tried once per model.
  gameModeWatchStarted_ = true;
  // Opening the bus blocks: off the main thread.
  spawn([weak = weak_from_this(), facts = setup_.ports.macFacts,
         main = setup_.main](std::stop_token) {
    // The callback makes no assumption about the thread it is called on. It posts to the main
    // queue because refreshMacFacts asserts the main thread, and forces the probe because changes
    // can come less than five seconds apart.
    std::shared_ptr<void> watch = facts->watchGameMode([weak, main] {
      main->post([weak] {
        if (auto self = weak.lock()) self->refreshMacFacts(true);
      });
    });
    if (!watch) return;
    main->post([weak, watch] {
      auto self = weak.lock();
      if (!self) return;
      // The watch is held by the model from here on; if the model went first, the early return
      // above lets go of it instead.
      self->gameModeWatch_ = watch;
      // What changed before the watch began is probed once more.
      self->refreshMacFacts(true);
    });
  });
}

void AppModel::setProxyAutoDetect(bool on, Store store) {
  if (isDemo) return;
  Preferences changed = settings();
  changed.setProxyAutoDetect(on, BottleID(store));
  // Preferences are set only if they differ, so repeating the present choice causes no save or
  // notice.
  if (changed != settings()) setSettings(changed);
}

// True if either the store's own switch is on or the last probe found a proxy, so a switch that is
// off doesn't by itself make this false.
bool AppModel::proxyAutoDetect(Store store) const {
  return settings().proxyAutoDetectFor(BottleID(store)) || macFindsProxy.get();
}

// Shaders after play.

void AppModel::queueShaderPrep(const std::string& gameID, const Date& endedAt) {
  assertMain();
  if (isDemo) return;
  // From here each check ends the request quietly: an unknown game, no engine, an engine without
  // the needed feature, no pipeline cache to work from, or a helper that can't be executed.
  const Game* game = library->game(GameID{gameID});
  if (!game) return;
  if (!engineFolder()) return;
  const std::set<std::string> names = engineFeatures();
  const EngineFeatures features(std::vector<std::string>(names.begin(), names.end()));
  if (!features.hasShaderPackV2()) return;
  const std::filesystem::path cache = ShaderCache::folder(*game, features);
  // The parent of the cache folder identifies the work. Games that share this root share one job.
  const std::filesystem::path root = cache.parent_path();
  if (!PostPlayShaders::hasPipelineCache(root)) return;
  if (::access(setup_.shaderHelper.c_str(), X_OK) != 0) return;
  // A store game that uses its bottle's cache logs to one file per store, as the work is common to
  // that store's games; any other game gets a log of its own.
  std::string log;
  if (game->store && !ShaderCache::differsFromBottleCache(cache, *game))
    log = std::string(rawValue(*game->store)) + "-shader-warmup.log";
  else
    log = DirectLauncher::gameLogPath(*game, "shader-warmup");
  // A waiting job for the same root is replaced, not doubled. The new one goes to the back with
  // the later end time and no timed-out runs, so playing again clears an earlier count.
  std::erase_if(shaderQueue, [&](const PostPlayShaders::Job& job) { return job.root == root; });
  shaderQueue.push_back(PostPlayShaders::Job{.gameID = gameID,
                                             .title = game->title,
                                             .root = root,
                                             .log = log,
                                             .queuedAt = endedAt,
                                             .timedOutRuns = 0});
}

// Moves the queue on by at most one step: it cancels, starts or drops one job, or leaves things as
// they are. It has to be called repeatedly for the queue to empty.
void AppModel::stepShaderQueue(const Date& now) {
  // The app's removal holds the queue back until it ends one way or the other.
  const bool busy = !running->games.empty() || !launches->empty() || support->removing;
  // An unfinished run takes the only slot. If a game or launch turns up it is cancelled and put
  // back in the queue; otherwise it carries on. A finished run that is still shown doesn't hold up
  // the next job.
  if (shaderPrep.get() && !shaderPrep.get()->finishedAt) {
    if (busy) cancelShaderPrep(true);
    return;
  }
  if (shaderQueue.empty()) return;
  // A copy, because the erase below would destroy the element a reference points to.
  const PostPlayShaders::Job head = shaderQueue.front();
  // The blocked job keeps its place at the front and is looked at again on the next step.
  if (tasks->blocker(ActivityItem::Scope::game(head.gameID), storeLookup())) return;
  const PowerState power = setup_.power ? setup_.power() : PowerState::current();
  const PostPlayShaders::Conditions conditions{
      .power = power,
      .idleSeconds = setup_.ports.playSession->secondsSinceLastInput(),
      .gameBusy = busy};
  // Only the front job is judged, so while it waits the jobs behind it wait too.
  switch (PostPlayShaders::decide(head, conditions, now)) {
    case PostPlayShaders::Decision::start:
      // Taken out before the run starts: cancelling or timing out puts a job back only if its root
      // isn't queued, and a leftover entry would pass for a newer request.
      shaderQueue.erase(shaderQueue.begin());
      startShaderPrep(head, now);
      break;
    case PostPlayShaders::Decision::drop:
      shaderQueue.erase(shaderQueue.begin());
      Log::info("model", "shaders-after-play.dropped", {{"root", head.root.filename().string()}});
      // An app without a window may have waited for it.
      if (shaderQueue.empty()) notifyChanged();
      break;
    case PostPlayShaders::Decision::wait:
      break;
  }
}

void AppModel::startShaderPrep(const PostPlayShaders::Job& job, const Date& now) {
  // The serial ties every later callback to this run. Cancelling and restarting the same job gives
  // a new serial, so reports from the earlier run no longer match.
  const long long run = ++shaderRunSerial_;
  shaderPrep.set(ShaderPrepRun{.job = job,
                               .startedAt = now,
                               .detail = std::nullopt,
                               .fraction = std::nullopt,
                               .finishedAt = std::nullopt,
                               .serial = run});
  Log::info("model", "shaders-after-play.start",
            {{"root", job.root.filename().string()}, {"game", job.gameID}});
  // Copies of a stop source share one state. cancelShaderPrep asks the copy in works to stop, and
  // the warm-up sees it through the token taken from the worker's copy.
  std::stop_source stop;
  works[job.key()] = stop;
  std::weak_ptr<AppModel> weak = weak_from_this();
  std::shared_ptr<MainQueue> main = setup_.main;
  StoreClient::WarmUpRequest request{
      .root = job.root,
      .log = job.log,
      .limit = std::chrono::milliseconds(
          static_cast<long long>(PostPlayShaders::runLimitSeconds * 1000)),
      .progress =
          [weak, run, main](const std::string& title, std::optional<double> fraction) {
            // Progress is reported during the warm-up call, away from the main thread, so it is
            // posted there with the run's serial.
            main->post([weak, run, title, fraction] {
              if (auto self = weak.lock()) self->shaderPrepProgress(run, title, fraction);
            });
          },
      .background = true,
      .helper = setup_.shaderHelper};
  spawn([weak, run, job, request, stop, warmUp = setup_.warmUp, main](std::stop_token) {
    const StoreClient::WarmUpResult result = warmUp(request, stop.get_token());
    main->post([weak, run, job, result] {
      if (auto self = weak.lock()) self->shaderPrepEnded(job, run, result);
    });
  });
}

void AppModel::shaderPrepProgress(long long runSerial, const std::optional<std::string>& detail,
                                  std::optional<double> fraction) {
  const auto& current = shaderPrep.get();
  // Reports still in the main queue when a run was cancelled, replaced or finished are ignored.
  if (!current || current->serial != runSerial || current->finishedAt) return;
  shaderPrep.modify([&](std::optional<ShaderPrepRun>& run) {
    run->detail = detail;
    run->fraction = RowValues::fraction(fraction);
  });
}

namespace {
std::string resultName(const StoreClient::WarmUpResult& result) {
  using Kind = StoreClient::WarmUpResult::Kind;
  switch (result.kind) {
    case Kind::finished:
      // The exit code is logged because only a finished run with exit 0 counts as a success in
      // shaderPrepEnded; an exit of 3 reads "finished(3)".
      return "finished(" + std::to_string(result.exit) + ")";
    case Kind::nothingToDo:
      return "nothingToDo";
    case Kind::skipped:
      return "skipped";
    case Kind::timedOut:
      return "timedOut";
    case Kind::cancelled:
      return "cancelled";
    case Kind::failed:
      return "failed";
  }
  // Reached only by a value outside the enumerators, since each case above returns.
  return "failed";
}
}  // namespace

void AppModel::shaderPrepEnded(const PostPlayShaders::Job& job, long long runSerial,
                               const StoreClient::WarmUpResult& result) {
  const auto& current = shaderPrep.get();
  // The run serial tells this run from a later run of the same job, whose entry stays.
  const bool isCurrent = current && current->serial == runSerial;
  // A newer run under the same key keeps its entry.
  if (!current || isCurrent || current->job.key() != job.key()) works.erase(job.key());
  Log::info("model", "shaders-after-play.end",
            {{"root", job.root.filename().string()}, {"result", resultName(result)}});
  // A run that is no longer shown was cancelled or replaced, and cancelShaderPrep has already
  // decided whether its job is queued again.
  if (!isCurrent) return;
  using Kind = StoreClient::WarmUpResult::Kind;
  if (result.kind == Kind::finished && result.exit == 0) {
    // A successful run stays shown with its end time, which also frees the slot for
    // stepShaderQueue.
    shaderPrep.modify([&](std::optional<ShaderPrepRun>& run) { run->finishedAt = setup_.now(); });
    return;
  }
  shaderPrep.set(std::nullopt);
  if (result.kind != Kind::timedOut) return;
  PostPlayShaders::Job again = job;
  ++again.timedOutRuns;
  // With an allowance of 2, the first timeout makes the count 1 and queues the job again, and the
  // second makes it 2 and gives up.
  if (again.timedOutRuns >= PostPlayShaders::timedOutRunsAllowed) {
    Log::info("model", "shaders-after-play.paused",
              {{"root", job.root.filename().string()}, {"runs", again.timedOutRuns}});
    return;
  }
  // If the same root was queued during the run, that newer job stands, with its own count.
  const bool queued = std::any_of(shaderQueue.begin(), shaderQueue.end(),
                                  [&](const auto& other) { return other.root == job.root; });
  if (!queued) shaderQueue.push_back(again);
}

// Returns true only if a stop was actually requested. The worker may still be running then; its
// works entry goes when shaderPrepEnded arrives.
bool AppModel::cancelShaderPrep(bool requeue) {
  const auto& current = shaderPrep.get();
  if (!current || current->finishedAt) return false;
  // Copied, because clearing shaderPrep below ends the run that current refers to while the job is
  // still needed.
  const PostPlayShaders::Job job = current->job;
  bool cancelled = false;
  if (auto work = works.find(job.key()); work != works.end()) {
    work->second.request_stop();
    cancelled = true;
  }
  // With no run shown, the cancelled run's late progress and result match nothing and change
  // nothing on screen.
  shaderPrep.set(std::nullopt);
  // Put back at the front with its original queue time and timeout count, so an interruption costs
  // it neither its turn nor a timeout.
  if (requeue && std::none_of(shaderQueue.begin(), shaderQueue.end(),
                              [&](const auto& other) { return other.root == job.root; }))
    shaderQueue.insert(shaderQueue.begin(), job);
  Log::info("model", "shaders-after-play.cancelled",
            {{"root", job.root.filename().string()}, {"requeue", requeue}});
  return cancelled;
}

// Drops the bottle's waiting jobs and returns the roots it matched by. A run already under way is
// not stopped here.
std::set<std::filesystem::path> AppModel::dropShaderJobs(const BottleID& bottle) {
  const std::set<std::string> names = engineFeatures();
  const EngineFeatures features(std::vector<std::string>(names.begin(), names.end()));
  std::set<std::filesystem::path> roots;
  for (const Game& game : library->games(bottle))
    roots.insert(ShaderCache::folder(game, features).parent_path());
  // Added separately, so the store's own cache is covered even if the library lists no games for
  // the bottle.
  roots.insert(Paths::storeCache(bottle).parent_path());
  std::erase_if(shaderQueue, [&](const auto& job) { return roots.contains(job.root); });
  return roots;
}

// Goes by the helper processes that are running, not by works, so it asks nothing of the queue or
// the main thread's later callbacks.
void AppModel::stopShaderPrepAtQuit() {
  if (isDemo) return;
  std::set<pid_t> seen;
  int signalled = 0;
  for (pid_t pid : setup_.runningHelperPIDs()) {
    if (!seen.insert(pid).second) continue;
    if (setup_.terminate(ProcessIdentity{pid, std::nullopt, setup_.shaderHelper.string()}))
      ++signalled;
  }
  if (signalled > 0)
    Log::info("model", "shaders-after-play.stopped-at-quit", {{"runs", signalled}});
}

// Ready check.

void AppModel::runReadyCheck(const std::string& gameID, std::shared_ptr<Timeline> timeline) {
  assertMain();
  // The earlier result goes before anything else, so recentReadyCheck can't return it while the
  // new check runs or when checking is switched off.
  readyChecks.erase(gameID);
  if (isDemo) return;
  if (!uiPreferences().checkBeforePlay()) return;
  if (readyCheck.get() && readyCheck.get()->gameID != gameID) readyCheck.set(std::nullopt);
  spawn([weak = weak_from_this(), gameID, timeline, session = setup_.ports.playSession,
         now = setup_.now, main = setup_.main](std::stop_token) {
    ReadyCheck check = session->checkReadiness(gameID, 1.0, now());
    main->post([weak, check, timeline] {
      if (auto self = weak.lock()) self->applyReadyCheck(check, timeline);
    });
  });
}

// Every result is kept and reported, clear or not; only one with findings can reach the screen.
void AppModel::applyReadyCheck(const ReadyCheck& check, const std::shared_ptr<Timeline>& timeline) {
  const std::vector<std::string> lines = check.detailLines();
  if (timeline) timeline->setConditions(lines);
  readyChecks.insert_or_assign(check.gameID, check);
  setup_.ports.runReports->noteReadyCheck(lines, check.gameID);
  if (check.isClear()) return;
  Log::info(
      "model", "ready-check",
      {{"game", check.gameID}, {"found", static_cast<std::int64_t>(check.findings().size())}});
  // The check runs beside the launch and may end after it was given up, so it is shown only while
  // the game is launching or running.
  if (launches->contains(check.gameID) || isRunning(check.gameID)) readyCheck.set(check);
}

void AppModel::dismissReadyCheck() { readyCheck.set(std::nullopt); }

void AppModel::quitBusyApp(const std::string& bundleID) {
  assertMain();
  if (isDemo) return;
  if (!readyCheck.get()) return;
  // As the desktop quits an app: its windows are asked to close, and it may ask about unsaved
  // work or stay open.
  std::vector<ProcessIdentity> owners;
  for (const ReadyCheck::BusyApp& app : readyCheck.get()->busyApps) {
    if (app.bundleID != bundleID) continue;
    // The start time goes with the process number, so a number since reused by another process can
    // be told apart.
    for (const ReadyCheck::BusyApp::Process& owner : app.windowOwners)
      owners.push_back(ProcessIdentity{static_cast<pid_t>(owner.pid), owner.startTime, {}});
  }
  if (!owners.empty()) setup_.askToClose(owners);
  // The app leaves the shown check at once, without waiting for it to close. The copy in
  // readyChecks keeps the full findings.
  const ReadyCheck reduced = readyCheck.get()->removingApp(bundleID);
  if (reduced.isClear())
    readyCheck.set(std::nullopt);
  else
    readyCheck.set(reduced);
}

std::optional<ReadyCheck> AppModel::recentReadyCheck(const std::string& gameID,
                                                     const Date& now) const {
  auto found = readyChecks.find(gameID);
  // A result counts for fifteen minutes: at 899 seconds it is returned, at 900 it is not.
  if (found == readyChecks.end() || now.secondsSince(found->second.checkedAt) >= 900)
    return std::nullopt;
  return found->second;
}

// Navigation.

void AppModel::showSettings(SettingLink link) {
  // The selected game is written into the link now, so a selection change before the request is
  // handled doesn't redirect it.
  if (auto* game = std::get_if<SettingLink::Game>(&link.value); game && !game->gameID)
    game->gameID = selectedID->rawValue;
  navigate(NavigationRequest::Setting{std::move(link)});
}

void AppModel::showHelp(std::optional<std::string> topic, std::optional<std::string> query) {
  navigate(NavigationRequest::Help{std::move(topic), std::move(query)});
}

void AppModel::navigate(NavigationRequest::Target target) {
  assertMain();
  // A new number for each request makes two requests for the same place differ, and lets
  // navigationHandled tell them apart.
  ++navigationSerial;
  navigation.set(NavigationRequest{std::move(target), navigationSerial});
  if (isDemo) {
    ViewState state = view.get();
    state.navigation = navigation.get();
    view.set(std::move(state));
  }
}

void AppModel::navigationHandled(long long requestSerial) {
  // A handler that finishes late names an older serial and must not clear the request that
  // replaced it.
  if (!navigation.get() || navigation.get()->serial != requestSerial) return;
  navigation.set(std::nullopt);
  if (isDemo) {
    ViewState state = view.get();
    state.navigation.reset();
    view.set(std::move(state));
  }
}

bool AppModel::canOpen(const SettingLink& link) const {
  const auto* game = std::get_if<SettingLink::Game>(&link.value);
  if (!game) return true;
  // A link without a game is judged against the present selection, as showSettings would fill it
  // in. Links that aren't about a game can always be opened.
  const Game* found = library->game(game->gameID ? GameID{*game->gameID} : selectedID.get());
  return found && setup_.showsSetting(*found, game->key);
}

void AppModel::performHelpAction(const HelpAction& action) {
  if (isDemo) return;
  if (const auto* setting = std::get_if<HelpAction::Setting>(&action.value)) {
    showSettings(setting->link);
  } else if (const auto* recovery = std::get_if<HelpAction::RecoveryAction>(&action.value)) {
    // No issue stands behind a help button, so there is nothing to try again.
    recover(recovery->recovery, nullptr);
  } else if (std::holds_alternative<HelpAction::ExportDiagnostics>(action.value)) {
    exportDiagnostics();
  }
}

}  // namespace ombrel
