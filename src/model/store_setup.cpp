// Moving a game towards play: setting its store up, installing it through its store client.
#include <utility>

#include "base/log.h"
#include "bottles/bottle.h"
#include "bottles/bottle_gate.h"
#include "bottles/bottle_services.h"
#include "bottles/bottle_stop.h"
#include "bottles/first_setup.h"
#include "core/localizer.h"
#include "engine/authenticode_installer.h"
#include "model/app_model.h"
#include "model/store_setup_work.h"
#include "model/task_runner.h"
#include "stores/client_start_live.h"
#include "stores/store_client.h"

namespace ombrel {

// Every step is set here because callers such as setUp call them without testing for an empty
// function, and calling an empty one throws std::bad_function_call. The lambdas build the Bottle
// anew on each call, so a step sees the bottle as it is then and not as it was when live() ran.
StoreSteps StoreSteps::live() {
  StoreSteps steps;
  steps.installerCanBeVerified = [](Store store) { return store::installerCanBeVerified(store); };
  steps.hasClient = [](Store store) { return Bottle(store).hasStoreClient(); };
  steps.bottleIsReady = [](Store store) { return Bottle(store).isReady(); };
  steps.prepareBottle = [](Store store, const std::filesystem::path& engine,
                           const Preferences& preferences, const ProgressCallback& progress,
                           std::stop_token stop) {
    FirstSetup::prepare(Bottle(store), engine, preferences, BottleServices::fromShared(), progress,
                        stop);
  };
  steps.installClient = [](Store store, const std::filesystem::path& engine,
                           const Preferences& preferences, const StoreClient::Progress& progress,
                           const StoreClient::WaitingForPlayer& waiting, std::stop_token stop) {
    StoreClient::installClient(store, engine, preferences, progress, waiting, stop);
  };
  steps.startClient = [](Store store, const std::filesystem::path& engine,
                         const Preferences& preferences, const GameLibrary& library,
                         const Game* game, bool install, const ProgressCallback& progress,
                         std::stop_token stop) {
    StoreClient::start(store, engine, preferences, library, game, install, nullptr, nullptr,
                       progress, stop);
  };
  steps.stopBottle = [](Store store, const std::filesystem::path& engine,
                        const Preferences& preferences, std::stop_token stop) {
    const Bottle bottle(store);
    // The session is stopped inside the gate for this bottle's id. The same stop token goes to the
    // gate and to the session stop, so one cancel request reaches both.
    BottleGate::shared()->withBottle(
        bottle.id,
        [&] { BottleSession::stop(bottle, engine, preferences, BottleServices::fromShared(), stop); },
        stop);
  };
  steps.activateWindow = [](pid_t pid) { return StoreClient::activateWindow(pid); };
  steps.pids = [](std::string_view program, const BottleID& bottle) {
    return Processes::pids(program, bottle);
  };
  return steps;
}

// Turns the action that fits the game now into one step. A game that is already playing, busy or
// unavailable is left alone, so a repeated call does no harm there. Installing passes force as
// false, which gives the profile's notice its turn first.
void AppModel::advance(const Game& game) {
  if (isDemo) return;
  const Action next = action(game);
  switch (next.kind) {
    case ActionKind::setUp:
      if (next.store) setUp(*next.store, game);
      return;
    case ActionKind::install:
      install(game, false);
      return;
    case ActionKind::play:
      start(game);
      return;
    case ActionKind::playing:
    case ActionKind::busy:
    case ActionKind::unavailable:
      return;
  }
}

void AppModel::advance(const std::string& gameID) {
  // The pointer found below belongs to this copy of the library, so the copy has to stay in scope
  // while the pointer is used. An id the library no longer has ends the call without an issue.
  const GameLibrary shown = library.get();
  const Game* game = shown.game(GameID{gameID});
  if (game == nullptr) return;
  const Game found = *game;
  advance(found);
}

std::optional<std::string> AppModel::setUp(Store store, const std::optional<Game>& game) {
  return setUp(store, game, {});
}

// Returns nothing in demo mode or when the store is refused, otherwise the key runTask gave. A
// store whose client is already there skips the installer check, since no installer has to run for
// it.
std::optional<std::string> AppModel::setUp(Store store, const std::optional<Game>& game,
                                           std::function<void()> then) {
  assertMain();
  if (isDemo) return std::nullopt;
  IssueContext context;
  context.store = store;
  // An installer that nothing vouches for never runs: refused here, before any download,
  // and again in the work in case the pin went away meanwhile.
  if (!storeSteps.hasClient(store) && !storeSteps.installerCanBeVerified(store)) {
    // The shared pointer keeps the readiness alive while the description below holds only its raw
    // pointer.
    const std::shared_ptr<Readiness> check =
        runner().readiness ? runner().readiness : Readiness::shared();
    const FailureDescription describe{.catalog = *ports().issues,
                                      .readiness = check.get(),
                                      .missingFiles = runner().missingFiles};
    // The refusal is wrapped as an exception without being thrown, because describe works from an
    // exception pointer. It may yield no issue; then the log line is the only trace of the
    // refusal.
    if (const std::optional<Issue> issue = describe.describe(
            std::make_exception_ptr(signerNotConfirmed(store)), context, std::nullopt))
      tasks.modify([&](TaskCenter& center) { center.post(*issue); });
    Log::info("model", "setup.refused",
              {{"store", std::string(rawValue(store))},
               {"why", std::string("installer-signer-not-pinned")}});
    return std::nullopt;
  }

  // Comes after the refusal, so a refused set-up leaves a running quit countdown alone, and before
  // the task, so that countdown can't close the client during the set-up.
  keepStoreOpen(store);
  std::weak_ptr<AppModel> weak = weak_from_this();
  TaskRunner::Options options;
  options.kind = ActivityItem::Kind::storeSetup;
  // The flag says whether the bottle still has to be made ready: a ready bottle gives false, a new
  // one true.
  options.readiness = Readiness::Action{Readiness::SetUp{!storeSteps.bottleIsReady(store)}};
  options.needsEngine = true;
  options.cancellable = true;
  options.context = context;
  // Takes its own copy of the follow-up, so a retried set-up still runs it. The model is held
  // weakly, since a stored retry would otherwise keep it alive.
  options.retry = [weak, store, game, then] {
    if (auto model = weak.lock()) model->setUp(store, game, then);
  };
  // Copies taken on the main thread: the worker reads these and not the model's own members.
  const GameLibrary shown = library.get();
  const StoreSteps steps = storeSteps;
  const SnapshotOf snapshot = setup_.snapshot;
  auto key = runner().runTask(
      localized("Setting up %@", "An activity's title", {store::title(store)}),
      ActivityItem::Scope::store(store),
      [store, shown, steps, snapshot](TaskRunner::Context& work) -> std::optional<TaskRunner::End> {
        return storeSetUpWork(store, shown, steps, snapshot, work);
      },
      std::move(options));
  // Must follow both the retry, which copied the follow-up before it is moved away here, and
  // runTask, which supplies the key.
  if (then) runner().afterWork(key, std::move(then));
  return key;
}

void AppModel::setUpStore(Store store) {
  if (isDemo) return;
  setUp(store, std::nullopt);
}

void AppModel::dismissInstallNotice() {
  assertMain();
  installNotice.set(std::nullopt);
}

// Clears the notice first, then installs with force, since without it install would only show the
// same notice again. If the game has left the library meanwhile, the notice just closes.
void AppModel::confirmInstallNotice() {
  assertMain();
  const std::optional<InstallNotice> notice = installNotice.get();
  if (!notice) return;
  installNotice.set(std::nullopt);
  if (const Game* game = library->game(GameID{notice->gameID})) install(Game(*game), true);
}

// Passes a row of gates before any task runs: demo mode, no store or a missing game end it
// silently, an unconfirmed notice ends it until the player confirms, and a client that is still
// starting postpones it.
void AppModel::install(const Game& game, bool force) {
  assertMain();
  if (isDemo || !game.store) return;
  if (std::holds_alternative<InstallState::Missing>(game.state.value)) return;
  const Store store = *game.store;
  if (!force && game.profile && game.profile->installNotice) {
    const TuningProfile::Notice& notice = *game.profile->installNotice;
    // Only the game's id is kept with the texts, so confirming looks the game up again in the
    // library of that moment.
    installNotice.set(InstallNotice{.gameID = game.id.rawValue,
                                    .title = notice.title,
                                    .message = notice.message,
                                    .confirm = notice.confirm});
    return;
  }
  // Done before the wait below, so a quit countdown can't end the client while the install waits
  // for it.
  keepStoreOpen(store);
  std::weak_ptr<AppModel> weak = weak_from_this();
  if (isStoreStarting(store, setup_.now())) {
    // Calls install again with force, because at this point the notice was confirmed or there was
    // none. The second call passes the other gates anew, so it may wait once more.
    waitForStores({store}, [weak, game] {
      if (auto model = weak.lock()) model->install(game, true);
    });
    return;
  }
  TaskRunner::Options options;
  options.kind = ActivityItem::Kind::other;
  options.readiness = Readiness::Action{Readiness::Install{std::nullopt}};
  options.needsEngine = true;
  options.cancellable = true;
  options.context.store = store;
  const std::string gameID = game.id.rawValue;
  // Goes through advance by id instead of repeating the install, so it does what the game needs by
  // then: one that has become playable is started. An install reached this way shows its notice
  // again.
  options.retry = [weak, gameID] {
    if (auto model = weak.lock()) model->advance(gameID);
  };
  const GameLibrary shown = library.get();
  const StoreSteps steps = storeSteps;
  runner().runTask(
      localized("Installing %@", "An activity's title", {game.title}),
      ActivityItem::Scope::game(gameID),
      [store, game, shown, steps](TaskRunner::Context& work) -> std::optional<TaskRunner::End> {
        return storeInstallWork(store, game, shown, steps, work);
      },
      std::move(options));
}

// Uses the same clock that install hands to isStoreStarting. Marking a store twice keeps the later
// time.
void AppModel::markStoreStarting(Store store) {
  assertMain();
  storesStarting.modify([&](std::map<Store, Date>& starting) { starting[store] = setup_.now(); });
}

// Two separate steps: cancelling ends a countdown that already runs, and erasing the mark means
// the store no longer counts as opened for play when a later game closes.
void AppModel::keepStoreOpen(Store store) {
  assertMain();
  storesOpenedForPlay.erase(store);
  cancelStoreQuit(store);
}

// The same rule setUp applies, with the client's presence told by the caller. With a client
// present the installer isn't asked about at all.
bool AppModel::setUpNeedsUnverifiedInstaller(Store store, bool clientPresent) const {
  return !clientPresent && !storeSteps.installerCanBeVerified(store);
}

// Ends when startClient returns, not when the game is installed; the client carries the download
// on. If startClient throws, the store is never marked as starting.
TaskRunner::End storeInstallWork(Store store, const Game& game, const GameLibrary& library,
                                 const StoreSteps& steps, TaskRunner::Context& context) {
  context.progress(localized("Opening %@", "A store's start step", {store::title(store)}),
                   std::nullopt);
  steps.startClient(store, context.engineFolder, context.settings, library, &game, true,
                    [&](const std::string& detail, std::optional<double> fraction) {
                      context.progress(detail, fraction);
                    },
                    context.stop);
  // Marked only after the client came up, and on the main thread as markStoreStarting demands. An
  // install that follows soon can then wait for the client. With the model gone there is nothing
  // to mark.
  if (!context.model.expired())
    onMain(context.model, context.stop, [store](AppModel& model) { model.markStoreStarting(store); });
  return TaskRunner::End{.title = localized("%@ has the download", "A finished activity's title",
                                            {store::title(store)}),
                         .action = ActivityAction::showStore(store)};
}

}  // namespace ombrel
