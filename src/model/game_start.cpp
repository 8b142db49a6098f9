// Starting a game: whether a launch may begin, what it records, and the launch work that
// starts the game and waits for its process.
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "base/error.h"
#include "base/log.h"
#include "base/paths.h"
#include "bottles/bottle.h"
#include "core/localizer.h"
#include "engine/engine_features.h"
#include "engine/engine_health.h"
#include "graphics/program_tests.h"
#include "launch/direct_launcher.h"
#include "launch/launch_wait.h"
#include "model/app_model.h"
#include "model/launch_steps.h"
#include "model/store_quit_after_play.h"
#include "model/task_runner.h"
#include "model/view/game_settings_snapshot.h"
#include "stores/client_start_live.h"
#include "stores/store_client.h"

namespace ombrel {

namespace {

// Sleeps unless the stop comes first; a stop ends the launch as cancelled.
void pause(std::chrono::milliseconds span, std::stop_token stop) {
  std::mutex lock;
  std::condition_variable_any wake;
  std::unique_lock guard(lock);
  wake.wait_for(guard, stop, span, [] { return false; });
  if (stop.stop_requested()) throw CancellationError();
}

std::string programLog(const Game& game) {
  if (game.store) return StoreClient::clientLogName(*game.store);
  return DirectLauncher::gameLogPath(game, "launch");
}

// What the queued start hears when the store queue runs it at once instead of later.
struct QueueProbe {
  bool asking = true;
  bool ranNow = false;
};

}  // namespace

AppModel::GameStarters AppModel::GameStarters::live() {
  GameStarters starters;
  starters.direct = [](const Game& game, const GameLibrary& library,
                       const std::filesystem::path& engine, const Preferences& preferences,
                       Timeline* timeline, LaunchControl* control, const ProgressCallback& progress,
                       std::stop_token stop) {
    DirectLauncher::start(game, library, engine, preferences, timeline, control, progress, stop);
  };
  starters.store = [](const Game& game, const GameLibrary& library,
                      const std::filesystem::path& engine, const Preferences& preferences,
                      Timeline* timeline, LaunchControl* control, const ProgressCallback& progress,
                      std::stop_token stop) {
    StoreClient::start(*game.store, engine, preferences, library, &game, false, timeline, control,
                       progress, stop);
  };
  return starters;
}

std::vector<LaunchProgress::Step> AppModel::launchSteps(const Game& game, bool engineReady,
                                                        LaunchProgress::WarmUp warmUp) {
  return LaunchProgress::initialSteps(game.store, engineReady, warmUp);
}

bool AppModel::mayStart(const Game& game) const {
  // Nothing starts while the app is being removed.
  if (isDemo || !game.launch || support->removing) return false;
  const std::string& id = game.id.rawValue;
  return !launches->contains(id) && !isRunning(id);
}

void AppModel::start(const Game& pressed) {
  assertMain();
  if (!mayStart(pressed)) return;
  const auto* steam = std::get_if<LaunchMethod::Steam>(&pressed.launch->value);
  if (!steam) return launch(pressed);
  if (launchOptionReads.contains(pressed.id.rawValue)) return;
  // Without a file, or with the one parsed before, the press goes on at once.
  if (!storeQueueSeams.readLaunchOptions) {
    if (const auto known =
            SteamLaunchOptions::readWithoutParsing(steam->appID, Bottle(pressed.bottle).prefix())) {
      // The renderer warning stands in for this start; the next press goes ahead.
      if (checkSteamRenderer(pressed, known->options)) return;
      return launch(pressed);
    }
  }
  launchOptionReads.insert(pressed.id.rawValue);
  spawn([weak = weak_from_this(), main = setup_.main, pressed, appID = steam->appID,
         read = storeQueueSeams.readLaunchOptions](std::stop_token) {
    const std::filesystem::path prefix = Bottle(pressed.bottle).prefix();
    std::optional<std::string> options =
        read ? read(appID, prefix) : SteamLaunchOptions::read(appID, prefix);
    main->post([weak, pressed, options = std::move(options)] {
      auto self = weak.lock();
      if (!self) return;
      self->launchOptionReads.erase(pressed.id.rawValue);
      if (!self->mayStart(pressed)) return;
      // The renderer warning stands in for this start; the next press goes ahead.
      if (self->checkSteamRenderer(pressed, options)) return;
      self->launch(pressed);
    });
  });
}

void AppModel::launch(const Game& pressed) {
  const std::string id = pressed.id.rawValue;
  std::weak_ptr<AppModel> weak = weak_from_this();
  // Wherever the play was asked for (the menus, the palette, the add-game sheet), the page
  // shows the game that starts.
  pendingSelection.reset();
  selectedID.set(pressed.id);
  if (pressed.store) {
    auto probe = std::make_shared<QueueProbe>();
    waitForStores({*pressed.store}, [weak, pressed, probe] {
      if (probe->asking) {
        probe->ranNow = true;
        return;
      }
      if (auto self = weak.lock()) self->start(pressed);
    });
    probe->asking = false;
    if (!probe->ranNow) return;
  }

  // A game of a store's own bottle needs its client: a countdown to quit it is called off.
  if (const std::optional<Store> owner = StoreQuitAfterPlay::storeOwning(pressed.bottle))
    cancelStoreQuit(*owner);
  std::optional<std::string> shaderKey;
  if (shaderPrep.get() && !shaderPrep.get()->finishedAt) shaderKey = shaderPrep.get()->job.key();
  if (!cancelShaderPrep(true)) shaderKey.reset();
  dropLateStart(id);
  forgetSessionEngine(id);
  if (tasks->stopping.contains(id))
    tasks.modify([&](TaskCenter& center) { center.unmarkStopping(id); });

  const std::optional<std::string> version = engineVersion();
  const Date now = setup_.now();
  Timeline::Elapsed elapsed = [clock = setup_.continuousNow, from = setup_.continuousNow()] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(clock() - from);
  };
  auto timeline = std::make_shared<Timeline>(id, pressed.store, version, now, Paths::sessionLogs(),
                                             Timeline::Machine::current(), elapsed);
  auto control = std::make_shared<LaunchControl>();

  const std::set<std::string> featureNames = engineFeatures();
  const EngineFeatures features(std::vector<std::string>(featureNames.begin(), featureNames.end()));
  // The arming is taken back if the runner refuses the launch, so it waits for the next one.
  bool capture = armedCaptures.erase(id) > 0;
  // Armed before the engine changed to one that can't record this game: the game plays
  // unrecorded, and its launch says why instead of a summary that never comes.
  const std::optional<std::string> cannotRecord =
      capture ? GameSettingsSnapshots::recordingUnavailable(pressed, features) : std::nullopt;
  if (cannotRecord) {
    Log::info("launch", "capture.refused", {{"game", id}, {"reason", *cannotRecord}});
    capture = false;
  }
  const bool tuning = beginTuningSession(
      pressed, version ? std::filesystem::path(*version) : std::filesystem::path(), capture, now);
  // A tuning session records frame times as a capture does.
  const bool recorded = capture || tuning;
  Game game = pressed;
  // The capture asks for the frame log; whether the overlay shows stays the player's setting.
  if (recorded) game.settings.environment["MTL_HUD_LOG_ENABLED"] = "1";
  // The model's library is shared, not copied; only a recorded start, whose game differs,
  // makes a library of its own, on the worker.
  const GameLibrary sharedLibrary = library.get();

  const bool storeHUD =
      game.store && recorded && !featureNames.contains(std::string(EngineFeature::gameEnv));
  bool storeOpen = false;
  bool needsDirectX12 = false;
  bool canTryDirectX12 = false;
  std::optional<LaunchWait::Duration> limit;
  if (game.store) {
    storeOpen = running->clients.contains(*game.store);
  } else if (EngineSettingsCompiler::triesDirectX12(game, features) && game.compat &&
             game.compat->dx12Only) {
    needsDirectX12 = true;
    canTryDirectX12 =
        features.contains(EngineFeature::dxmtD3D12Experimental) && !game.compat->is32Bit;
    limit = LaunchWait::Duration(12);
  }

  LaunchProgress progress;
  // Without the warm-up helper no shaders are prepared, so the overlay doesn't list them.
  const LaunchProgress::WarmUp warmUp = ::access(setup_.shaderHelper.c_str(), X_OK) == 0
                                            ? LaunchProgress::WarmUp::runs
                                            : LaunchProgress::WarmUp::none;
  progress.steps = launchSteps(game, engineReady.get(), warmUp);
  progress.current = progress.steps.front();
  progress.startedAt = now;
  progress.storeOpen = storeOpen;
  progress.detail = cannotRecord;
  launches.modify([&](auto& map) { map[id] = progress; });

  TaskRunner::Options options;
  options.cancellable = true;
  options.context.game = game.title;
  options.context.gameID = id;
  options.context.store = game.store;
  options.context.needsDirectX12 = needsDirectX12;
  options.context.canTryDirectX12 = canTryDirectX12;
  options.log = programLog(game);
  options.timeline = timeline;
  options.launch = id;
  options.readiness = Readiness::Action{Readiness::Play{}};
  options.needsEngine = true;
  options.retry = [weak, id] {
    auto self = weak.lock();
    if (!self) return;
    if (const Game* again = self->library->game(GameID{id})) self->advance(*again);
  };

  const std::string title = game.title;
  const GameStarter starter = game.store ? starters.store : starters.direct;
  const std::chrono::milliseconds pollEvery = starters.pollEvery;
  const WindowsFilesCheck filesCheck = checkWindowsFiles;
  auto work =
      [game, id, title, sharedLibrary, recorded, timeline, control, storeOpen, storeHUD,
       needsDirectX12, limit, shaderKey, starter, pollEvery, filesCheck,
       take = setup_.snapshot](TaskRunner::Context& context) -> std::optional<TaskRunner::End> {
    const std::weak_ptr<AppModel> model = context.model;
    Preferences preferences = context.settings;
    if (storeHUD) preferences.performanceHUD = true;
    if (shaderKey) {
      // The stopped preparation lets go of the bottle's caches before the game takes them.
      // Bounded, so a preparation that never lets go can't hold the game back for good.
      const auto preparing = [key = *shaderKey](AppModel& self) {
        return self.works.contains(key);
      };
      for (int wait = 0; wait < 100 && onMain(model, context.stop, preparing); ++wait)
        pause(std::chrono::milliseconds(100), context.stop);
    }
    std::shared_ptr<MainQueue> main = detail::mainOf(model);
    if (!main) throw CancellationError();
    // Each report is named by the step its sender is in; the text is only for display.
    const ProgressCallback report = [model, main, id, store = game.store, title](
                                        const std::string& text, std::optional<double> fraction) {
      const std::optional<LaunchProgress::Step> step = LaunchSteps::stepOf(text, store, title);
      if (!step) return;
      main->post([model, id, step = *step, text, fraction] {
        if (auto self = model.lock()) self->showLaunchStep(id, step, text, fraction);
      });
    };
    // A backup or restore of the bottle's saves under way finishes before the game starts.
    const std::shared_ptr<SavesCenter> saves =
        onMain(model, context.stop, [](AppModel& self) { return self.ports().saves; });
    saves->waitBeforePlay(game.bottle, report, context.stop);
    if (context.stop.stop_requested()) throw CancellationError();
    GameLibrary snapshotLibrary = sharedLibrary;
    if (recorded) {
      std::vector<Game> games = sharedLibrary.games();
      for (Game& each : games)
        if (each.id == game.id) each = game;
      snapshotLibrary = GameLibrary(std::move(games), sharedLibrary.aliases());
    }
    try {
      starter(game, snapshotLibrary, context.engineFolder, preferences, timeline.get(),
              control.get(), report, context.stop);
    } catch (...) {
      if (auto look = control->session()) {
        EngineHealthTracker::remember(id, look->engine.used);
      }
      throw;
    }
    if (auto look = control->session())
      onMain(model, context.stop,
             [id, look = *look](AppModel& self) { self.noteSessionEngine(id, look); });
    const std::optional<Store> opened =
        game.store && !storeOpen ? game.store : std::optional<Store>();
    const SuspendingClock::time_point startedAt =
        onMain(model, context.stop, [id, opened](AppModel& self) {
          self.markLaunchRequested(id, opened);
          return self.setup().suspendingNow();
        });
    const LaunchState first =
        onMain(model, context.stop, [id](AppModel& self) { return self.launchState(id); });
    LaunchWait wait(game.store, first.storeStarting, limit);
    while (true) {
      const auto [state, at] = onMain(model, context.stop, [id](AppModel& self) {
        return std::pair(self.launchState(id), self.setup().suspendingNow());
      });
      // A start that has seen the game ends there, whatever comes after: a game that ran
      // only between two looks is followed from the poll that saw it.
      if (state.gameRunning || timeline->reached(Timeline::Step::gameProcess)) return std::nullopt;
      // Everything the start put in the bottle ended before the game was ever seen: it won't
      // show later. The last poll may be older than the command's end, so a fresh look
      // decides.
      if (state.startLeftNothing) {
        const std::shared_ptr<const RunningProgram> command = control->startCommand();
        if (command &&
            (!take || LaunchWait::startLeftNothing(take(snapshotLibrary), id, game.bottle,
                                                   command->preexisting())) &&
            onMain(model, context.stop, [id](AppModel& self) { return self.closedBeforeSeen(id); }))
          return std::nullopt;
      }
      const LaunchWait::Duration waited = at - startedAt;
      // A program that can't load its DLLs says so in its log early; no need to wait it out.
      if (!game.store && filesCheck && waited.count() < windowsFilesWatch)
        filesCheck(game, WindowsFilesEvidence::ownProgramFailed, earlyLogBudget);
      switch (wait.check(waited, state.clientRunning.value_or(false))) {
        case LaunchWait::Answer::storeClosed:
          throw OmbrelError(store::title(*game.store) + " closed before " + title + " started.",
                            IssueCode::gameDidntStart);
        case LaunchWait::Answer::timedOut:
          if (needsDirectX12)
            throw OmbrelError(title + " needs DirectX 12.", IssueCode::gameDidntStart);
          if (filesCheck) filesCheck(game, WindowsFilesEvidence::aProgramFailed, logReadLimit);
          throw OmbrelError(LaunchWait::notStartedText(game.store, title),
                            IssueCode::gameDidntStart);
        case LaunchWait::Answer::slow:
          if (game.store) {
            const std::string text = LaunchWait::slowText(*game.store, title);
            onMain(model, context.stop,
                   [id, text](AppModel& self) { self.showLaunchDetail(id, text); });
          }
          break;
        case LaunchWait::Answer::waiting:
          break;
      }
      pause(pollEvery, context.stop);
    }
  };

  const std::optional<std::string> key =
      runner().runTask(localized("Starting %@", "An activity's title", {title}),
                       ActivityItem::Scope::game(id), work, options);
  if (!key) {
    launches.modify([&](auto& map) { map.erase(id); });
    timeline->end(Timeline::Outcome::cancelled);
    if (capture) armedCaptures.insert(id);
    return;
  }
  runReadyCheck(id, timeline);
  offerBatteryTip(game, (setup_.power ? setup_.power() : PowerState::current()).onBattery);
  sessionEnd.set(std::nullopt);
  std::vector<std::string> dropped;
  tasks.modify(
      [&](TaskCenter& center) { dropped = center.clearIssues(ActivityItem::Scope::game(id)); });
  for (const std::string& issue : dropped) runner().retries.erase(issue);
  timelines[id] = timeline;
  launchControls[id] = control;
  launchArmings.erase(id);
  if (capture) launchArmings.insert(id);
  if (recorded) {
    const std::filesystem::path log = Paths::logs() / programLog(game);
    captures[id] =
        makeRecorder
            ? makeRecorder(id, now, log, version)
            : std::make_shared<CaptureRecorderStandIn>(
                  Paths::logs() / "perf" / (Timeline::slug(id) + "-" + Timeline::stamp(now)));
  }
  tellPlayChanged();
}

AppModel::LaunchState AppModel::launchState(const std::string& gameID) const {
  LaunchState state;
  state.gameRunning = running->games.contains(gameID);
  const Game* game = library->game(GameID{gameID});
  if (game && game->store) state.clientRunning = running->clients.contains(*game->store);
  if (auto found = launches->find(gameID); found != launches->end())
    state.storeStarting = found->second.storeStarting;
  if (auto found = launchControls.find(gameID); found != launchControls.end() && game)
    if (const std::shared_ptr<const RunningProgram> command = found->second->startCommand())
      state.startLeftNothing =
          !command->isRunning() &&
          LaunchWait::startLeftNothing(running.get(), gameID, game->bottle, command->preexisting());
  return state;
}

void AppModel::markLaunchRequested(const std::string& gameID,
                                   const std::optional<Store>& openedStore) {
  if (!launches->contains(gameID)) return;
  launches.modify([&](auto& map) {
    LaunchProgress& progress = map[gameID];
    progress.requestSent = true;
    progress.current = openedStore ? LaunchProgress::Step::openingStore(*openedStore)
                                   : LaunchProgress::Step::startingGame();
    progress.fraction.reset();
    progress.detail.reset();
    if (openedStore) progress.storeStarting = true;
  });
  // The app opened this client for the play, so it may quit it afterwards.
  if (openedStore) storesOpenedForPlay.insert(*openedStore);
}

void AppModel::showLaunchDetail(const std::string& gameID, const std::string& text) {
  auto found = launches->find(gameID);
  if (found == launches->end() || found->second.detail == text) return;
  launches.modify([&](auto& map) {
    map[gameID].detail = text;
    map[gameID].fraction.reset();
  });
}

void AppModel::showLaunchStep(const std::string& gameID, const std::optional<std::string>& detail,
                              std::optional<double> fraction) {
  if (!detail || !launches->contains(gameID)) return;
  const Game* game = library->game(GameID{gameID});
  const std::optional<LaunchProgress::Step> step =
      LaunchSteps::stepOf(*detail, game ? game->store : std::nullopt, game ? game->title : "");
  if (step) showLaunchStep(gameID, *step, detail, fraction);
}

void AppModel::showLaunchStep(const std::string& gameID, const LaunchProgress::Step& step,
                              const std::optional<std::string>& detail,
                              std::optional<double> fraction) {
  if (!launches->contains(gameID)) return;
  launches.modify([&](auto& map) { map[gameID].show(step, detail, fraction); });
}

void AppModel::dropLateStart(const std::string& gameID) {
  if (!tasks->lateStarts.contains(gameID)) return;
  tasks.modify([&](TaskCenter& center) { center.dropLateStart(gameID); });
  if (auto found = timelines.find(gameID); found != timelines.end()) {
    std::shared_ptr<Timeline> timeline = found->second;
    timelines.erase(found);
    timeline->end(Timeline::Outcome::didntStart, IssueCode::gameDidntStart);
  }
  if (!playingSince->contains(gameID)) {
    dropUnplayedCapture(gameID);
    forgetSessionEngine(gameID);
  }
}

void AppModel::tellPlayChanged() {
  if (playChanged) playChanged();
}

}  // namespace ombrel
