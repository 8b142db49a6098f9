// What the game settings sheet asks of the model about a game's Windows environment:
// running a chosen Windows program in the game's bottle, opening its store's client, showing
// the bottle's C: drive or the game's folder, and finding the game's Steam app.
#include <algorithm>

#include "base/error.h"
#include "base/log.h"
#include "bottles/bottle.h"
#include "core/localizer.h"
#include "graphics/metalfx_prefix_staging.h"
#include "launch/direct_launcher.h"
#include "library/adding/add_game_service.h"
#include "library/library_store.h"
#include "model/app_model.h"
#include "model/failure_description.h"
#include "model/game_settings_actions.h"
#include "model/task_runner.h"
#include "stores/client_start_live.h"
#include "stores/steam_app_categories.h"

namespace ombrel {

namespace {

// The C: drive is a plain folder inside the bottle's prefix. Only the path is formed here; nothing
// checks that it exists.
std::filesystem::path driveC(const BottleID& bottle) { return Bottle(bottle).prefix() / "drive_c"; }

}  // namespace

void AppModel::chooseProgram(const std::string& gameID) {
  assertMain();
  if (isDemo) return;
  const Game* found = library->game(GameID{gameID});
  if (!found) return;
  // The picker answers later, when the library may have changed, so the callback carries a copy of
  // the game.
  const Game game = *found;
  // The request to keep the store open is made before the picker shows, so it stands even if the
  // player chooses nothing.
  if (const std::optional<Store> owner = game.bottle.store()) keepStoreOpen(*owner);
  FilePicker::Request request;
  request.kind = FilePicker::Request::Kind::openFile;
  const std::optional<std::filesystem::path> program = game.programURL();
  // The picker opens beside the game's program, or at the C: drive when the game has no program
  // path.
  request.startFolder = program ? program->parent_path() : driveC(game.bottle);
  request.message = localized("Choose a Windows program to run in %@\u2019s environment.",
                              "The file picker's message", {game.title});
  filePicker->choose(request, [weak = weak_from_this(), game](
                                  std::optional<std::filesystem::path> chosen) {
    auto self = weak.lock();
    // A dismissed picker, an empty path and a model that is gone all end here without an issue.
    if (!self || !chosen || chosen->empty()) return;
    self->runChosenProgram(*chosen, game);
  });
}

void AppModel::runChosenProgram(const std::filesystem::path& program, const Game& game) {
  assertMain();
  // The library is captured by value, so the task reads it as it was at this moment, whatever the
  // main thread changes later. The start function is copied out too, and the model itself is held
  // only weakly.
  spawn([weak = weak_from_this(), main = setup_.main, program, game, library = library.get(),
         start = UpkeepSeams::live(upkeep).startProgram](std::stop_token stop) {
    std::exception_ptr failure;
    try {
      start(program, game, library, stop);
    } catch (...) {
      // The error is kept as a pointer so it can be carried to the main thread, where issues are
      // posted.
      failure = std::current_exception();
    }
    // Success and cancellation both end quietly; only a real failure goes on to the main thread.
    if (!failure || issue_code::isCancellation(failure)) return;
    main->post([weak, game, failure] {
      auto self = weak.lock();
      if (!self) return;
      IssueContext context;
      context.game = game.title;
      context.gameID = game.id.rawValue;
      const FailureDescription describe{
          .catalog = *self->ports().issues, .readiness = nullptr, .missingFiles = {}};
      // The description may decide that an error needs no issue, and then nothing is posted.
      if (const std::optional<Issue> issue = describe.describe(failure, context, std::nullopt))
        self->tasks.modify([&](TaskCenter& center) { center.post(*issue); });
    });
  });
}

// The checks run in order and each one that applies returns, so a new client is started only at
// the end. That keeps a second start from being made for a store that is already open or about to
// be opened.
void AppModel::openGameStore(const std::string& gameID) {
  assertMain();
  if (isDemo) return;
  const Game* found = library->game(GameID{gameID});
  if (!found || !found->store) return;
  const Game game = *found;
  const Store store = *game.store;
  keepStoreOpen(store);
  // A client that is already running only needs its window brought forward.
  if (running->clients.contains(store)) {
    bringStoreToFront(store);
    return;
  }
  // A launch is already waiting on this store, so no client is started here. The player is taken
  // to the game whose launch that is.
  if (launchWaiting(store)) {
    for (const auto& [id, progress] : launches.get()) {
      const Game* waiting = library->game(GameID{id});
      // Launches are passed over when their game has left the library or belongs to another store.
      // The first that fits is selected and the search stops.
      if (!waiting || waiting->store != store) continue;
      select(id);
      Log::info("model", "store.opens-with-launch",
                {{"store", std::string(rawValue(store))}, {"game", id}});
      break;
    }
    return;
  }
  const Date now = setup_.now();
  const bool starting = std::any_of(storesStarting->begin(), storesStarting->end(),
                                    [&](const auto& entry) { return isStoreStarting(entry.first, now); });
  if (starting) {
    waitForStores({store}, [weak = weak_from_this(), store] {
      if (auto self = weak.lock()) self->bringStoreToFront(store);
    });
    return;
  }
  TaskRunner::Options options;
  options.kind = ActivityItem::Kind::other;
  options.cancellable = true;
  options.readiness = Readiness::Action{Readiness::Play{}};
  options.needsEngine = true;
  // The context names both the store and the game, so an issue from this task can tell which game
  // the store was opened for, while the activity itself is scoped to the store.
  options.context.store = store;
  options.context.game = game.title;
  options.context.gameID = game.id.rawValue;
  runner().runTask(
      localized("Opening %@", "An activity's title", {store::title(store)}),
      ActivityItem::Scope::store(store),
      [store, open = UpkeepSeams::live(upkeep).openClient](
          TaskRunner::Context& context) -> std::optional<TaskRunner::End> {
        // The library is fetched through the main thread when the task runs, not when it was
        // requested, so the client starts with the library as it is by then.
        const GameLibrary games =
            onMain(context.model, context.stop, [](AppModel& model) { return model.library.get(); });
        open(store, context.engineFolder, context.settings, games, context.stop);
        // The start time is recorded only after the open call has returned. If that call throws,
        // this step is skipped and the store is not marked as starting.
        onMain(context.model, context.stop, [store](AppModel& model) {
          const Date startedAt = model.setup().now();
          model.storesStarting.modify([&](auto& stores) { stores[store] = startedAt; });
        });
        return std::nullopt;
      },
      std::move(options));
}

void AppModel::showCDrive(const std::string& gameID) {
  assertMain();
  if (isDemo) return;
  const Game* game = library->game(GameID{gameID});
  if (!game) return;
  const std::filesystem::path folder = driveC(game->bottle);
  // The folder is passed twice: once inside the action that opens it and once on its own for
  // showThroughFileManager.
  showThroughFileManager(
      [open = UpkeepSeams::live(upkeep).openFolder, folder] { return open(folder); }, folder,
      Shown::opened);
}

void AppModel::revealInFinder(const std::string& gameID) {
  const Game* game = library->game(GameID{gameID});
  if (!game) return;
  // The install folder is preferred, and the folder of the game's program stands in for it. A game
  // with neither leads to no action.
  std::optional<std::filesystem::path> folder = game->installDir;
  if (!folder) {
    const std::optional<std::filesystem::path> program = game->programURL();
    if (program) folder = program->parent_path();
  }
  // This calls the overload that takes a path, not this method again.
  if (folder) revealInFinder(*folder);
}

void AppModel::findSteamApp(const std::string& gameID) {
  assertMain();
  if (isDemo) return;
  const Game* found = library->game(GameID{gameID});
  if (!found) return;
  spawn([weak = weak_from_this(), main = setup_.main, game = *found,
         matches = UpkeepSeams::live(upkeep).steamMatches](std::stop_token) {
    std::vector<SteamAppMatch> answers;
    try {
      answers = matches(game.title, 5);
    } catch (const std::exception&) {
      // A failed search changes nothing and raises no issue, just like a search without an exact
      // match.
      return;
    }
    // Only an exact match is taken, and the first one if there are several. Near matches are
    // ignored, because the id is written to the library without asking the player.
    const auto exact = std::find_if(answers.begin(), answers.end(),
                                    [](const SteamAppMatch& match) { return match.exact; });
    if (exact == answers.end()) return;
    main->post([weak, game, appID = exact->appID] {
      auto self = weak.lock();
      if (!self) return;
      self->editLibrary([&](LibraryFile& file) {
        // The search took time and the edit works on the library file as it is now, so the id is
        // resolved again before entries are compared with it.
        const std::string id = file.canonicalID(game.id.rawValue);
        for (LibraryEntry& entry : file.entries)
          if (entry.id.rawValue == id) {
            entry.steamAppID = appID;
            // Artwork stored for the entry goes together with the old app id, so none chosen
            // before the change stays behind.
            entry.artwork.reset();
            return;
          }
        // Reached only when no entry has this id, since a match returns above. A catalog game then
        // has just its personal artwork choice cleared.
        if (game.origin == Origin::catalog)
          file.updatePersonal(id, [](PersonalChoices& personal) { personal.artwork.reset(); });
      });
    });
  });
}

namespace detail {

// Only empty seams are filled, so a function set beforehand stays in place and calling this again
// changes nothing.
void fillActionSeams(UpkeepSeams& seams) {
  if (!seams.releaseStaging)
    seams.releaseStaging = [](const Game& game, const std::filesystem::path& prefix,
                              const std::optional<std::filesystem::path>& engine) {
      MetalFXPrefixStaging::release(prefix, game.id.rawValue, engine);
    };
  if (!seams.startProgram)
    seams.startProgram = [](const std::filesystem::path& program, const Game& game,
                            const GameLibrary& library, std::stop_token stop) {
      AddGameServiceLive::live(LibraryStore::shared())->runProgram(program, {}, game, library, stop);
    };
  if (!seams.locateProgram)
    seams.locateProgram = [](const std::string& gameID, const std::filesystem::path& chosen) {
      AddGameServiceLive::live(LibraryStore::shared())->locate(gameID, chosen);
    };
  if (!seams.openClient)
    seams.openClient = [](Store store, const std::filesystem::path& engine,
                          const Preferences& preferences, const GameLibrary& library,
                          std::stop_token stop) {
      StoreClient::start(store, engine, preferences, library, nullptr, false, nullptr, nullptr,
                         {}, stop);
    };
  if (!seams.steamMatches)
    seams.steamMatches = [](const std::string&, int) { return std::vector<SteamAppMatch>{}; };
  if (!seams.openFolder)
    seams.openFolder = [](const std::filesystem::path& folder) { return AppModel::openNow(folder); };
  if (!seams.warmSteamCategories)
    seams.warmSteamCategories = [](const Game& game) {
      SteamAppCategories::shared()->categories(game, true);
    };
}

}  // namespace detail

// The actions the settings sheet is handed.

std::shared_ptr<GameSettingsActions> AppModel::gameSettingsActions() {
  // A demo model hands out no actions, so whoever receives the result must be ready for null.
  if (isDemo) return nullptr;
  return std::make_shared<ModelGameSettingsActions>(weak_from_this());
}

// The model is held weakly, so a sheet that keeps these actions does not keep the model alive.
// Once the model is gone, the forwarding methods below do nothing.
ModelGameSettingsActions::ModelGameSettingsActions(std::weak_ptr<AppModel> model,
                                                   SteamLaunchSettings steam)
    : model_(std::move(model)), steam_(std::move(steam)) {}

void ModelGameSettingsActions::chooseProgram(const std::string& gameID) {
  if (auto model = model_.lock()) model->chooseProgram(gameID);
}
void ModelGameSettingsActions::openGameStore(const std::string& gameID) {
  if (auto model = model_.lock()) model->openGameStore(gameID);
}
void ModelGameSettingsActions::showCDrive(const std::string& gameID) {
  if (auto model = model_.lock()) model->showCDrive(gameID);
}
void ModelGameSettingsActions::revealInFinder(const std::string& gameID) {
  if (auto model = model_.lock()) model->revealInFinder(gameID);
}
void ModelGameSettingsActions::findSteamApp(const std::string& gameID) {
  if (auto model = model_.lock()) model->findSteamApp(gameID);
}
std::optional<GameSettingsActions::SteamLaunchOptions>
ModelGameSettingsActions::steamLaunchOptionsField(const std::string& gameID) {
  // The Steam functions are optional. No value means the field cannot be read at all, which
  // differs from an empty text that was read.
  if (!model_.lock() || !steam_.read) return std::nullopt;
  return steam_.read(gameID);
}
void ModelGameSettingsActions::setSteamLaunchOptions(const std::string& options,
                                                     const std::string& gameID) {
  // Without a write function, or after the model has gone, the new options are dropped and the
  // caller is not told.
  if (model_.lock() && steam_.write) steam_.write(options, gameID);
}
void ModelGameSettingsActions::quitSteamForLaunchOptions() {
  if (model_.lock() && steam_.quitSteam) steam_.quitSteam();
}

}  // namespace ombrel
