/*
 * Builds the application's central model, starts it up, keeps its published state current and
 * takes it apart. A factory creates the object first and then its task runner, and only then runs
 * live or demo start-up, because both need the model to be owned already. Settings, store files
 * and scan sources feed the library build. Published changes send a notice, which live start-up
 * turns into one posted view build. Blocking work goes to workers and comes back through the main
 * queue, holding the model weakly. The destructor stops and joins those threads before the members
 * go.
 */
#include "model/app_model.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <string_view>
#include <system_error>

#include "base/log.h"
#include "base/paths.h"
#include "bottles/bottle.h"
#include "bottles/bottle_services.h"
#include "bottles/graphics_profile_files.h"
#include "compat/catalog_store.h"
#include "core/catalog.h"
#include "core/localizer.h"
#include "core/paths.h"
#include "core/store_description.h"
#include "engine/runtime_memo.h"
#include "launch/timeline.h"
#include "library/adding/import_leftovers.h"
#include "library/library_heal.h"
#include "library/library_merge.h"
#include "library/library_store.h"
#include "model/metalfx_withdrawals.h"
#include "model/task_runner.h"
#include "model/windows_files.h"
#include "platform/process_info.h"
#include "platform/window_list.h"
#include "stores/background_warm_ups.h"

namespace ombrel {

namespace {

// A variable that is set but empty counts as absent, so an empty OMBREL_SELECT leaves the
// selection alone. The text is copied because a later change of the environment can invalidate the
// pointer getenv gives.
std::optional<std::string> environmentText(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

}  // namespace

// No scene, or a scene marked live, gives the live model; a demo model is made only for a scene
// that is not live.
std::shared_ptr<AppModel> AppModel::make(ModelSetup setup) {
  std::optional<DemoRun::Scene> scene = DemoRun::shared()->scene();
  if (!scene || scene->live) return makeLive(std::move(setup));
  return makeDemo(std::move(setup), *scene);
}

std::shared_ptr<AppModel> AppModel::makeLive(ModelSetup setup) {
  auto model = std::make_shared<AppModel>(Token{}, std::move(setup));
  model->makeRunner();
  // The editions chosen in onboarding join the saved choice, which rebuilds the library itself.
  model->onboardingServices.chooseBattlenetRegions =
      [raw = model.get()](const std::set<BattlenetRegion>& regions) {
        // A raw pointer is enough, as the model owns this function. A shared pointer here would
        // make the model own itself, and its destructor would never run.
        raw->chooseBattlenetRegions(regions);
        return false;
      };
  model->initLive();
  return model;
}

std::shared_ptr<AppModel> AppModel::makeDemo(ModelSetup setup, const DemoRun::Scene& scene) {
  auto model = std::make_shared<AppModel>(Token{}, std::move(setup));
  model->makeRunner();
  model->initDemo(scene);
  return model;
}

// Published members were given the address of notice_ before this body runs, so it is assigned
// first, ahead of the first set below. weak_from_this is still empty in a constructor, so whatever
// needs it waits for makeRunner and the init methods.
AppModel::AppModel(Token, ModelSetup setup) : setup_(std::move(setup)) {
  notice_ = [this] {
    ++notices_;
    for (const auto& observer : changeObservers_) observer();
  };
  // Defaults go only into seams the caller left empty, so a test's replacement stays. shownStores,
  // timer, trace and pruneEngines get no default here and are tested for before they are called.
  if (!setup_.engineVersion)
    setup_.engineVersion = [] { return RuntimeMemo::shared()->engineVersion(); };
  if (!setup_.engineFolder)
    setup_.engineFolder = [] { return RuntimeMemo::shared()->engineFolder(); };
  if (!setup_.engineFeatures)
    setup_.engineFeatures = [] { return EngineFeatures::current().names(); };
  if (!setup_.profiles) setup_.profiles = [] { return *CatalogStore::currentProfiles(); };
  if (!setup_.runningHelperPIDs)
    setup_.runningHelperPIDs = [] {
      std::vector<pid_t> pids;
      for (const BackgroundWarmUps::Run& run : BackgroundWarmUps::runs()) pids.push_back(run.pid);
      return pids;
    };
  if (!setup_.scanAgentLogs)
    setup_.scanAgentLogs = [](const std::filesystem::path& bottle, const Date& since) {
      return BattleNetAgentLog::scan(bottle, BattleNetAgentLog::defaultLogs, since);
    };
  if (!setup_.terminate)
    setup_.terminate = [](const ProcessIdentity& process) {
      return terminateIfStill(process, *ProcessInfo::shared());
    };
  if (!setup_.askToClose)
    setup_.askToClose = [](const std::vector<ProcessIdentity>& processes) {
      return askWindowsToCloseIfStill(processes, *ProcessInfo::shared(), X11WindowList());
    };
  if (!setup_.showsSetting) setup_.showsSetting = [](const Game&, GameSettingKey) { return true; };
  if (!setup_.withdrawMetalFX)
    setup_.withdrawMetalFX = [](const std::vector<std::string>& programs, const BottleID& bottle) {
      DXMTConfig::withdrawMetalFX(programs, bottle);
    };
  if (!setup_.cleanSharedGraphicsConfig)
    setup_.cleanSharedGraphicsConfig = [] {
      DXMTConfig::cleanShared(BottleServices::fromShared());
    };
  if (!setup_.removeImportLeftovers)
    setup_.removeImportLeftovers = [] {
      // Joined by hand because the destructor of std::jthread asks for a stop before it joins;
      // this way the sweep is waited for without being asked to end early.
      std::jthread sweep = ImportSources::clearLeftovers(Paths::bottles());
      sweep.join();
    };

  // Initial values both models share.
  const std::vector<TuningProfile> catalog = profiles();
  // An empty catalogue selects nothing rather than reading past its end.
  selectedID.set(catalog.empty() ? GameID{""} : GameID{catalog.front().id});
  // Set directly rather than through setSettings, so loading the preferences neither saves them
  // again nor rebuilds a library whose sources aren't read yet.
  settings_.set(Preferences::load());
  engineReady.set(engineVersion().has_value());
  scanner_ = std::make_shared<LibraryScanner>(LibraryStore::shared(), LibraryHeal::defaultResolve);
  // The poll's copy and the generation count follow the library from here, so code that publishes
  // a library needn't touch either. A view build compares generations to learn whether the games
  // could have changed.
  library.subscribe([this](const GameLibrary&) {
    polledLibrary_.reset();
    ++libraryGeneration_;
  });
}

// Threads end before the members they may use are destroyed. The order matters: tasks and workers
// are told to stop, workers are joined, and then the scan queue, the runner and the timeline
// writes end in turn.
AppModel::~AppModel() {
  std::vector<std::jthread> workers;
  {
    // The list is taken out under the lock and joined without it. Joining while holding the lock
    // would deadlock with a worker that calls spawn or busyWorkers.
    std::scoped_lock guard(workersLock_);
    workers.swap(workers_);
  }
  for (auto& [key, stop] : works) stop.request_stop();
  // Stops are requested from the whole list before the first join, so the workers wind down side
  // by side and the wait is about the slowest one rather than the sum.
  for (std::jthread& worker : workers) worker.request_stop();
  for (std::jthread& worker : workers) {
    if (!worker.joinable()) continue;
    // A worker can hold the last reference; it can't wait for itself and ends on its own.
    if (worker.get_id() == std::this_thread::get_id()) {
      worker.detach();
    } else {
      worker.join();
    }
  }
  // A scan under way ends first too; what it would post is dropped with the queue.
  scanWorker_.reset();
  // The launch tasks write their timelines too: their threads end first, then what every
  // timeline handed the shared writer lands, so nothing is still writing for the model (into a
  // data root a test removes next) once it is gone.
  runner_.reset();
  Timeline::waitForWrites();
}

// Must run after make_shared has returned, since shared_from_this throws std::bad_weak_ptr while
// no shared pointer owns the model. The callbacks hold the model weakly, so the runner, which the
// model owns, doesn't keep it alive through them.
void AppModel::makeRunner() {
  std::weak_ptr<AppModel> weak = weak_from_this();
  runner_ = TaskRunner::make(shared_from_this(),
                             [weak](std::chrono::milliseconds delay, std::function<void()> fire) {
                               if (auto model = weak.lock()) model->after(delay, std::move(fire));
                             });
  runner_->missingFiles = [weak](const std::exception_ptr& error, const IssueContext& context,
                                 const std::optional<std::string>& log) -> std::optional<Issue> {
    if (auto model = weak.lock()) return model->windowsIssue(error, context, log);
    return std::nullopt;
  };
  // A start whose launch log shows missing Windows files fails with them; tests set their own.
  if (!checkWindowsFiles) {
    checkWindowsFiles = [](const Game& game, WindowsFilesEvidence evidence, std::int64_t budget) {
      // Throwing is how the check reports: the error ends the launch that called it, while finding
      // nothing missing simply returns.
      if (auto missing = WindowsFilesMissing::check(game, evidence, budget)) throw *missing;
    };
  }
}

// With a timer seam the delay is handed over whole. Otherwise a worker is taken up for the length
// of the delay, and busyWorkers counts it until it ends.
void AppModel::after(std::chrono::milliseconds delay, std::function<void()> fire) {
  if (setup_.timer) {
    setup_.timer(delay, std::move(fire));
    return;
  }
  spawn([weak = weak_from_this(), main = setup_.main, delay,
         fire = std::move(fire)](std::stop_token stop) mutable {
    std::mutex lock;
    std::condition_variable_any wake;
    std::unique_lock guard(lock);
    // The predicate is always false, so wait_for returns false both on timeout and on a stop. The
    // second test tells them apart: after a stop, as when the model is destroyed, nothing is
    // posted.
    if (wake.wait_for(guard, stop, delay, [] { return false; }) || stop.stop_requested()) return;
    main->post([weak, fire = std::move(fire)] {
      if (weak.lock()) fire();
    });
  });
}

void AppModel::trace(const std::string& step) const {
  if (setup_.trace) setup_.trace(step);
}

void AppModel::assertMain() const {
  if (setup_.main) ombrel::assertMain(*setup_.main);
}

std::size_t AppModel::busyWorkers() const {
  std::scoped_lock guard(workersLock_);
  // A worker whose work has returned no longer counts, even though its thread stays in the list
  // until a later spawn joins it.
  return scansUnderWay_.load() +
         static_cast<std::size_t>(std::count_if(workerDone_.begin(), workerDone_.end(),
                                                [](const auto& done) { return !done->load(); }));
}

// Finished workers are joined and removed here, so the list doesn't grow with each call. workers_
// and workerDone_ are parallel: index i in both means the same thread, and they must change
// together under the lock.
void AppModel::spawn(std::function<void(std::stop_token)> work) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::scoped_lock guard(workersLock_);
  for (std::size_t i = 0; i < workers_.size();) {
    // A worker may itself call spawn: its own flag is still false while its work runs, so it is
    // never asked to join itself.
    if (workerDone_[i]->load()) {
      workers_[i].join();
      // The index stays put after an erase because the next worker moves into this place. With
      // workers 0, 1, 2 and worker 1 finished, the old worker 2 is looked at next, again at index
      // 1.
      workers_.erase(workers_.begin() + static_cast<std::ptrdiff_t>(i));
      workerDone_.erase(workerDone_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  workerDone_.push_back(done);
  workers_.emplace_back([work = std::move(work), done](std::stop_token stop) {
    // Work must handle its own exceptions: one that leaves a thread's function ends the process
    // through std::terminate.
    work(stop);
    done->store(true);
  });
}

void AppModel::post(std::function<void(AppModel&)> work) {
  setup_.main->post([weak = weak_from_this(), work = std::move(work)] {
    // The locked pointer lives until the work returns, so the model can't be destroyed in the
    // middle of it. If the model is already gone, the work is dropped.
    if (auto self = weak.lock()) work(*self);
  });
}

std::vector<TuningProfile> AppModel::profiles() const { return setup_.profiles(); }

// The answer depends on bottleReady and the saved store choice, so a change to either can change
// which games the library should hold. checkStoreFiles compares the list before and after for that
// reason.
std::vector<Store> AppModel::shownStores() const {
  if (setup_.shownStores) return setup_.shownStores();
  return StoreChoice::shownStores(macRegion, chinaOffered, bottleReady.get(), addedStoresOffered,
                                  storeChoice->battlenet);
}

std::optional<std::string> AppModel::engineVersion() const { return setup_.engineVersion(); }
std::optional<std::filesystem::path> AppModel::engineFolder() const {
  return setup_.engineFolder();
}
std::set<std::string> AppModel::engineFeatures() const { return setup_.engineFeatures(); }

// State.

void AppModel::setSettings(Preferences value) {
  assertMain();
  // A copy, as the set below replaces the value and settingsChanged needs both to see what
  // differs.
  const Preferences old = settings_.get();
  settings_.set(std::move(value));
  settingsChanged(old);
}

void AppModel::settingsChanged(const Preferences& old) {
  const Preferences& now = settings_.get();
  // Exact: the debug-logging sync sets the settings again and stops here.
  if (now == old) return;
  saveSettings(Paths::settingsFile(), Paths::dataRoot());
  if (!isDemo) rebuildLibrary();
  if (now.usePreviousEngine != old.usePreviousEngine || now.engineID != old.engineID) {
    trace("refreshEngineInfo");
    // The empty set stands for every installed game, and no time limit is given.
    refreshEngineInfo();
    // Nobody waits for it: the change goes ahead and a failed backup leaves its note.
    backUpSavesBefore(SaveBackupReason::engineChange, {}, std::nullopt);
  }
  if (now.debugLogging != old.debugLogging) syncDebugPlan();
}

// Builds the library whole from the held sources and publishes it only when it differs, so an
// unchanged result sends no change of the library.
void AppModel::rebuildLibrary() {
  assertMain();
  const std::vector<TuningProfile> inForce = profiles();
  const std::vector<Store> offered = shownStores();
  GameLibrary next = LibraryMerge::library(
      LibraryMerge::BuildInputs{.file = librarySources.file,
                                .discovered = librarySources.discovered,
                                .preferences = settings_.get(),
                                .disk = librarySources.disk,
                                .profiles = inForce,
                                .shownStores = std::set<Store>(offered.begin(), offered.end())});
  // Called only after publishing, so the recorded change count includes the new library. Recording
  // it earlier would make the next removal see a mismatch and rebuild everything.
  const auto built = [&] {
    return LibraryBuilt{.changes = library.changes(),
                        .profiles = inForce,
                        .preferences = settings_.get(),
                        .shownStores = offered};
  };
  if (next == library.get()) {
    // Recorded even though nothing was published: other profiles or preferences can give an equal
    // library, and the removal shortcut compares against the inputs used last.
    libraryBuilt_ = built();
    return;
  }
  publishLibrary(std::move(next));
  libraryBuilt_ = built();
}

// The caller must already have taken the games out of librarySources.file. The shortcut reuses the
// held library only while the inputs of its last build still apply.
void AppModel::rebuildLibraryAfterRemoval(const std::set<std::string>& removed) {
  assertMain();
  std::vector<TuningProfile> inForce = profiles();
  std::vector<Store> offered = shownStores();
  // The change count catches a library published some other way. If the last build recorded 12 and
  // the library now stands at 13, the held games aren't that build's result, and everything is
  // built again.
  if (!libraryBuilt_ || libraryBuilt_->changes != library.changes() ||
      libraryBuilt_->profiles != inForce || !(libraryBuilt_->preferences == settings_.get()) ||
      libraryBuilt_->shownStores != offered) {
    rebuildLibrary();
    return;
  }
  std::optional<GameLibrary> next = LibraryMerge::libraryAfterRemoval(
      library.get(),
      LibraryMerge::BuildInputs{.file = librarySources.file,
                                .discovered = librarySources.discovered,
                                .preferences = settings_.get(),
                                .disk = librarySources.disk,
                                .profiles = inForce,
                                .shownStores = std::set<Store>(offered.begin(), offered.end())},
      removed);
  if (!next) {
    rebuildLibrary();
    return;
  }
  // Read before publishing, because the library's subscriber raises the count. Starting from 7,
  // one notification gives a removal from 7 to 8, which tells a view built at 7 that only these
  // games went.
  const std::uint64_t from = libraryGeneration_;
  publishLibrary(std::move(*next));
  lastLibraryRemoval = LibraryRemoval{.from = from, .to = libraryGeneration_, .ids = removed};
  // Only the count needs updating, since the other recorded inputs were just found equal to the
  // current ones.
  libraryBuilt_->changes = library.changes();
}

// Takes the library by value because the swap leaves the previous one in `next`, which the MetalFX
// step needs for its comparison.
void AppModel::publishLibrary(GameLibrary next) {
  // The new library is swapped in rather than copied; `next` then holds the one before.
  library.modify([&next](GameLibrary& held) { std::swap(held, next); });
  if (pendingSelection) {
    if (const Game* arrived = library->game(GameID{*pendingSelection})) {
      pendingSelection.reset();
      // The selection takes the id of the game that was found, not the text that was asked for.
      // The wait is cleared first, so it is fulfilled once.
      selectedID.set(arrived->id);
    }
  }
  withdrawStaleMetalFX(next.games());
}

IssueContext AppModel::namingGame(const std::string& gameID, IssueContext context) const {
  // A title already in the context is kept, and an id the library doesn't know leaves the title
  // empty.
  if (!context.game)
    if (const Game* game = library->game(GameID{gameID})) context.game = game->title;
  return context;
}

// Must run after the new library is in place: it compares the previous games with the held ones
// under the current engine's features. A bottle name that gives no valid id is passed over.
void AppModel::withdrawStaleMetalFX(const std::vector<Game>& previous) {
  if (isDemo) return;
  const std::set<std::string> names = engineFeatures();
  const EngineFeatures features(std::vector<std::string>(names.begin(), names.end()));
  for (const auto& [bottle, programs] :
       ModelMetalFX::withdrawals(previous, library.get(), features)) {
    if (auto id = BottleID::fromRaw(bottle)) setup_.withdrawMetalFX(programs, *id);
  }
}

bool AppModel::hasGameActivity() const { return !running->games.empty() || !launches->empty(); }

ViewState AppModel::buildView() { return ViewState::build(*this, setup_.now()); }

void AppModel::scheduleViewUpdate() {
  // One build serves a whole burst: twenty changes before the posted work runs set the flag once
  // and cost one build.
  if (isDemo || viewPending) return;
  viewPending = true;
  post([](AppModel& model) {
    // Cleared before the build, so a change made from here on schedules another build instead of
    // being lost.
    model.viewPending = false;
    model.viewWorkedOutAt = model.setup_.now();
    ViewState next = model.buildView();
    ++model.viewBuilds;
    if (model.adoptViewSelection) {
      model.adoptViewSelection = false;
      // An id chosen meanwhile, for instance through OMBREL_SELECT, wins over the view's choice.
      // The set sends a notice while publishingView is still false, so a further build shows the
      // new selection.
      if (model.selectedID->rawValue.empty() && next.selectedID)
        model.selectedID.set(GameID{*next.selectedID});
    }
    // Publishing the view sends the same notice as other changes. The flag makes the observer from
    // installObservers ignore it; without it, each published view would schedule the next one.
    model.publishingView = true;
    model.view.set(std::move(next));
    model.publishingView = false;
  });
}

void AppModel::setView(ViewState state) {
  assertMain();
  // Taken before the view is replaced, to tell whether the caller moved onboarding on. Only such a
  // move is copied to the model's own onboarding state, from which later views are built.
  const OnboardingState before = view->onboarding;
  view.set(std::move(state));
  if (isDemo || publishingView) return;
  if (view->onboarding == before || view->onboarding == onboarding.get()) return;
  onboarding.set(view->onboarding);
}

void AppModel::feedActivityChanged(std::optional<ActivityItem> activity) {
  feedActivity.set(std::move(activity));
  scheduleViewUpdate();
}

GameExits& AppModel::exits() {
  if (!exits_) exits_ = std::make_unique<GameExits>(setup_.main);
  return *exits_;
}

UIPreferences& AppModel::uiPreferences() {
  if (!uiPreferences_) uiPreferences_ = setup_.ports.uiPreferences;
  return *uiPreferences_;
}

std::shared_ptr<const ViewState> AppModel::currentView() {
  // Callers before the first publish get a fresh build; publishing stays with the refresh.
  if (view->games.empty() && !isDemo) return std::make_shared<const ViewState>(buildView());
  return view.shared();
}

// Start-up.

void AppModel::initLive() {
  trace("libraryFile");
  // The shared pointer keeps this version of the file alive for the copying thread and the disk
  // look, both of which only read it.
  const std::shared_ptr<const LibraryFile> read = LibraryStore::shared()->current();
  // The model's own copy of the file is made while the disk is looked at.
  std::future<LibraryFile> copy;
  try {
    copy = std::async(std::launch::async, [read] { return *read; });
  } catch (const std::system_error&) {
    // No thread to spare: the copy is made below.
  }
  trace("diskFacts");
  const std::vector<TuningProfile> inForce = profiles();
  LibraryMerge::DiskFacts disk = LibraryMerge::diskFacts(
      *read, inForce, LibraryMerge::DiskFactsInputs{.bottles = Paths::bottles()});
  // The future is valid only when the thread started, so a failed start falls back to copying
  // here. get waits for the copy to finish.
  librarySources = LibraryScanner::Sources{
      .file = copy.valid() ? copy.get() : *read, .discovered = {}, .disk = std::move(disk)};
  librarySourcesFile = read;
  trace("storeChoice");
  // Must come before the library is built, as shownStores reads the chosen Battle.net editions
  // from it.
  storeChoice.set(StoreChoice{StoreChoice::load(StoreChoice::fileURL())});
  trace("rebuildLibrary");
  rebuildLibrary();
  // The catalogue's front only stands in for an empty library: a player's own game comes first.
  if (std::any_of(library->games().begin(), library->games().end(), [](const Game& game) {
        return game.origin == Origin::added || game.origin == Origin::imported ||
               game.inYourGames ||
               !std::holds_alternative<InstallState::NotInstalled>(game.state.value);
      })) {
    // An empty id marks the choice as open until the first view is built. OMBREL_SELECT is read
    // afterwards, so it overrides both this and the catalogue's front.
    selectedID.set(GameID{""});
    adoptViewSelection = true;
  }
  if (std::optional<std::string> select = environmentText("OMBREL_SELECT"))
    selectedID.set(GameID{*select});
  trace("playtimeTracker");
  playtime.set(setup_.ports.playSession->playtime());
  // A snapshot pictures the data root as it stands: no work that writes to it starts.
  const bool picture = DemoRun::shared()->picturesDataRoot();
  trace("backgroundChecks");
  if (!picture) startBackgroundChecks();
  trace("runReports");
  runQuestion.set(setup_.ports.runReports->pendingQuestion(setup_.now()));
  trace("firstRun");
  onboarding.set(ModelDiscovery::isFirstRun(librarySources.file.entries) ? OnboardingState::welcome
                                                                         : OnboardingState::done);
  trace("observers");
  installObservers();
  trace("storeFiles");
  // bottleReady is still empty during the first library build, so this step can add stores to the
  // shown list and build the library a second time.
  checkStoreFiles(setup_.now());
  trace("viewUpdate");
  scheduleViewUpdate();
  if (setup_.startPolling && !picture) {
    trace("poller");
    polling_ = true;
    // A launch, a store start or shader preparation ends a rest wait early; otherwise it could go
    // unfollowed for the whole wait, 10 seconds by default.
    launches.subscribe([this](const auto&) { wakeFromRest(); });
    storesStarting.subscribe([this](const auto&) { wakeFromRest(); });
    shaderPrep.subscribe([this](const auto&) { wakeFromRest(); });
    post([](AppModel& model) { model.pollOnce(0); });
  }
}

void AppModel::initDemo(const DemoRun::Scene& scene) {
  // Set first, because scheduleViewUpdate and setView test it: the scene's view is never replaced
  // by one built from this model. No observers are installed and no polling starts.
  isDemo = true;
  view.set(scene.state);
  const std::vector<TuningProfile> inForce = profiles();
  const LibraryFile empty{};
  const std::vector<DiscoveredGame> none;
  const LibraryMerge::DiskFacts disk{};
  library.set(LibraryMerge::library(LibraryMerge::BuildInputs{.file = empty,
                                                              .discovered = none,
                                                              .preferences = settings_.get(),
                                                              .disk = disk,
                                                              .profiles = inForce}));
  if (scene.state.selectedID) selectedID.set(GameID{*scene.state.selectedID});
}

void AppModel::installObservers() {
  std::weak_ptr<AppModel> weak = weak_from_this();
  // True for a live scene too, so a scene run doesn't prune engines even though isDemo is false
  // for it.
  const bool sceneRun = DemoRun::shared()->scene().has_value();
  if (!isDemo && !sceneRun && setup_.pruneEngines) {
    trace("pruneEngines");
    spawn([prune = setup_.pruneEngines](std::stop_token) { prune(); });
  }
  AppEvents& events = *setup_.ports.events;
  trace("updateBadge");
  // The event source is shared and may outlive the model, so its callbacks hold the model weakly
  // and do nothing once it is gone.
  events.onUpdateBadge([weak](UpdateBadge badge) {
    auto self = weak.lock();
    if (!self) return;
    self->assertMain();
    if (badge != self->updateBadge.get()) self->updateBadge.set(badge);
  });
  trace("feedActivity");
  events.onFeedActivity([weak](std::optional<ActivityItem> activity) {
    if (auto self = weak.lock()) self->feedActivityChanged(std::move(activity));
  });
  trace("changeNotice");
  // Plain `this` is enough here, since the observer list belongs to the model and goes with it.
  changeObservers_.push_back([this] {
    if (!publishingView) scheduleViewUpdate();
  });
  trace("sleepWake");
  events.onSleep([weak](bool willSleep) {
    auto self = weak.lock();
    if (!self) return;
    self->assertMain();
    for (auto& [game, timeline] : self->timelines)
      timeline->record(willSleep ? Timeline::Step::sleep : Timeline::Step::wake);
  });
  trace("didBecomeActive");
  events.onDidBecomeActive([weak] {
    if (auto self = weak.lock()) self->appDidBecomeActive();
  });
  trace("importLeftovers");
  // The function is copied into the worker, so the sweep needs nothing from the model while it
  // runs.
  spawn([sweep = setup_.removeImportLeftovers](std::stop_token) { sweep(); });
  trace("sharedGraphicsConfig");
  if (setup_.cleanSharedGraphicsConfig) setup_.cleanSharedGraphicsConfig();
  trace("checkMac");
  checkMac();
  trace("refreshEngineInfo");
  refreshEngineInfo();
  trace("startupIssues");
  // What the readiness check finds wrong with where the app runs is told once at start.
  const std::shared_ptr<Readiness> readiness =
      runner().readiness ? runner().readiness : Readiness::shared();
  for (IssueCode code : readiness->startupIssues()) {
    const Issue issue = setup_.ports.issues->issue(code, std::nullopt, IssueContext{});
    tasks.modify([&](TaskCenter& center) { center.post(issue); });
  }
}

void AppModel::checkStoreFiles(const Date& date) {
  assertMain();
  if (isDemo) return;
  filesCheckedAt = date;
  // Must be taken before publishStoreFiles, because a bottle becoming ready can change the shown
  // stores. Only a changed list is worth a library build here.
  const std::vector<Store> before = shownStores();
  const bool engine = engineVersion().has_value();
  std::set<Store> bottles, clients;
  for (Store store : store::allCases()) {
    const Bottle bottle(store);
    if (bottle.isReady()) bottles.insert(store);
    if (bottle.hasStoreClient()) clients.insert(store);
  }
  publishStoreFiles(engine, bottles, clients);
  if (shownStores() != before) rebuildLibrary();
  if (!DemoRun::shared()->picturesDataRoot()) scanLibrary(false);
}

void AppModel::publishStoreFiles(bool engine, const std::set<Store>& bottles,
                                 const std::set<Store>& clients) {
  // Each value is set only when it differs, so a check that finds nothing new sends no notice and
  // causes no view build.
  if (engine != engineReady.get()) engineReady.set(engine);
  if (bottles != bottleReady.get()) bottleReady.set(bottles);
  if (clients != clientReady.get()) clientReady.set(clients);
}

void AppModel::refreshAfterActivation() {
  assertMain();
  if (isDemo) return;
  const Playtime tracked = setup_.ports.playSession->playtime();
  if (tracked != playtime.get()) playtime.set(tracked);
  if (!running->games.empty()) checkStoreFiles(setup_.now());
  // Sent even when nothing above changed, so that the view is built again with the current time.
  notice_();
}

AppModel::TaskEnd AppModel::readyText(Store store, bool showStore) {
  // The store's title takes the place of %@ in the translated text. The caller chooses whether the
  // finished row leads to the store's page or opens its client.
  return TaskEnd{
      .title = localized("%@ is ready", "A finished activity's title", {store::title(store)}),
      .action = showStore ? ActivityAction::showStore(store) : ActivityAction::open(store)};
}

}  // namespace ombrel
