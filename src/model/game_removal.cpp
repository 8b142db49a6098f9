// Removing a game from the dialog: what kind of removal applies, what must not happen now,
// and the library brought up to date once the removal service has carried out its plan.
#include <algorithm>
#include <atomic>
#include <memory>
#include <system_error>

#include "base/brand.h"
#include "base/data_folders.h"
#include "base/error.h"
#include "bottles/bottle.h"
#include "core/localizer.h"
#include "core/paths.h"
#include "library/library_merge.h"
#include "library/library_store.h"
#include "library/removal_plan.h"
#include "library/removal_run.h"
#include "library/uninstaller_lookup.h"
#include "model/app_model.h"

namespace ombrel {

namespace {

// Removes a game in three stages. removeGame decides on the main thread what applies, refuses what
// must not happen now and copies what the work needs; a worker then looks for an uninstaller,
// completes the plan and runs it; a last step on the main thread lands the result, settles the
// activity row and calls done. The library file held at the start serves as the base for working
// out which games went. Entries that launch directly open an activity row before the work begins,
// and that step also refuses a game that is running or launching.
bool launchedDirectly(const LibraryEntry& entry) {
  return std::holds_alternative<DirectLaunch>(entry.launch.value);
}

}  // namespace

void AppModel::landRemoval(LibraryStore& store, const std::shared_ptr<const LibraryFile>& before,
                           const std::shared_ptr<const LibraryFile>& after,
                           const std::optional<std::set<std::string>>& removed) {
  ++libraryEdits;
  scanTaken_ = -1;
  // The sources hold the library the removal started from: only the removed games change.
  if (removed && after && before && librarySourcesFile == before) {
    LibraryMerge::takeRemoval(librarySources.file, *after, *removed);
    librarySourcesFile = after;
    // Their disk facts go with them, as a fresh look at the disk would have it.
    LibraryMerge::DiskFacts& disk = librarySources.disk;
    for (const std::string& id : *removed) {
      const GameID game{id};
      disk.missing.erase(game);
      disk.present.erase(game);
      disk.offline.erase(game);
      disk.programs.erase(game);
    }
    rebuildLibraryAfterRemoval(*removed);
  } else {
    // The store is asked again instead of using after, since the library may have changed once
    // more since the worker read it.
    const std::shared_ptr<const LibraryFile> now = store.current();
    librarySources.file = *now;
    librarySourcesFile = now;
    rebuildLibrary();
  }
  scanLibrary(false);
}

std::string AppModel::removedWithSavesTitle(const std::string& title) {
  return localized("Removed %@. Its saves were backed up first.", "A finished activity's title",
                   {title});
}

bool AppModel::canLeaveLibrary(const Game& game, bool scanned) const {
  // A store game's state counts as not installed only once the stores have been scanned. Added and
  // imported games are excluded even when they have a store.
  return scanned && game.inYourGames && game.store && game.origin != Origin::added &&
         game.origin != Origin::imported &&
         std::holds_alternative<InstallState::NotInstalled>(game.state.value);
}

std::string AppModel::startRemovalActivity(const std::string& gameID, const std::string& title) {
  // A launch that is still under way counts as running here. The refusal is thrown, and removeGame
  // hands it to done before any file is touched.
  if (launches->contains(gameID) || running->games.contains(gameID)) {
    throw OmbrelError(localized("Quit %@ first. It can’t be removed while it’s running.",
                                "A removal refused: the game's title", {title}));
  }
  ++serial;
  // The counter keeps keys apart, so removing the same game twice gives, say, remove#7 and then
  // remove#8. The row made after a backup draws on the same counter.
  const std::string key = "remove#" + std::to_string(serial);
  const ActivityItem item{.id = key,
                          .scope = ActivityItem::Scope::game(gameID),
                          .title = localized("Removing %@", "An activity's title", {title}),
                          .detail = std::nullopt,
                          .fraction = std::nullopt,
                          .cancellable = false,
                          .startedAt = setup_.now(),
                          .action = std::nullopt,
                          .finished = false,
                          .kind = ActivityItem::Kind::other};
  TaskCenter::Start start;
  const auto storeOf = storeLookup();
  tasks.modify([&](TaskCenter& centre) { start = centre.start(item, storeOf); });
  // The task centre can refuse the row, and its message then becomes the error of the whole
  // removal.
  if (!start.isStarted()) throw OmbrelError(start.message);
  return key;
}

// Uses the shared store and no state of a model, which lets askRemoval call it from a worker. The
// id is first resolved to its canonical form, as entries are compared by that; without a matching
// entry the result is a default Asked.
Removal::Asked AppModel::removalAsked(const std::string& gameID) {
  const std::shared_ptr<const LibraryFile> file = LibraryStore::shared()->current();
  const std::string current = file->canonicalID(gameID);
  for (const LibraryEntry& entry : file->entries)
    if (entry.id.rawValue == current) return Removal::ask(entry, {.context = file->entries});
  return {};
}

void AppModel::askRemoval(const std::string& gameID, std::function<void(Removal::Asked)> answer) {
  assertMain();
  spawn([weak = weak_from_this(), main = setup_.main, gameID,
         answer = std::move(answer)](std::stop_token) mutable {
    Removal::Asked asked = removalAsked(gameID);
    main->post([weak, asked = std::move(asked), answer = std::move(answer)] {
      // The answer isn't called if the model has gone by the time the worker finishes.
      if (weak.lock()) answer(asked);
    });
  });
}

// done receives null on success or when there is nothing to do, and the exception otherwise. Demo
// mode and the early refusals call it before this returns; the rest comes through the main queue,
// and not at all if the model is gone by then.
void AppModel::removeGame(const std::string& gameID, bool trashFolder, bool notInstalled, Done done,
                          std::optional<Removal::Confirmed> confirmed) {
  assertMain();
  if (isDemo) {
    done(nullptr);
    return;
  }
  std::shared_ptr<LibraryStore> store = LibraryStore::shared();
  // The store's own copy, shared: no copy of thousands of entries on the main thread.
  const std::shared_ptr<const LibraryFile> file = store->current();
  const std::string current = file->canonicalID(gameID);
  std::optional<Game> game;
  // Copied, because the worker and the closures below outlive this call and the library may be
  // replaced meanwhile.
  if (const Game* found = library->game(GameID{gameID})) game = *found;

  std::optional<RemovalPlan> plan;
  if (notInstalled) {
    // A game that is no longer in the player's library counts as already removed, so this is a
    // success and not an error.
    if (!game || !game->inYourGames) {
      done(nullptr);
      return;
    }
    if (!canLeaveLibrary(*game, discovery.scanned)) {
      const std::string storeTitle =
          game->store ? store::title(*game->store) : std::string(Brand::name);
      done(std::make_exception_ptr(OmbrelError(
          storeTitle + " has " + game->title +
          " now, so it stays in your library. To remove it, uninstall it in " + storeTitle + ".")));
      return;
    }
    // Having a plan this early skips both the uninstaller search and the planning from the entry;
    // the worker goes straight to running it.
    plan = RemovalPlan::leavingLibrary(GameID{current}, game->title, game->bottle);
  }

  const Preferences preferences = settings();
  const Processes::Snapshot snapshot = *running;
  std::optional<std::filesystem::path> engine;
  // The engine already running in the game's bottle comes first, then the configured folder. Both
  // may be absent, and then no uninstaller is looked for.
  if (game) engine = Processes::runningEngine(game->bottle, snapshot);
  if (!engine) engine = engineFolder();

  std::optional<LibraryEntry> entry;
  for (const LibraryEntry& candidate : file->entries) {
    if (candidate.id.rawValue == current) {
      entry = candidate;
      break;
    }
  }
  std::optional<std::string> activity;
  // Only an entry that launches directly gets a row while the removal runs. For the others
  // activity stays empty, which the final step has to allow for.
  if (entry && launchedDirectly(*entry)) {
    try {
      activity = startRemovalActivity(current, game ? game->title : current);
    } catch (...) {
      done(std::current_exception());
      return;
    }
  }

  // An uninstaller is sought only when the files are to go as well, the entry launches directly,
  // an engine is there to use and the install folder isn't an external one.
  const bool lookForUninstaller = !plan && entry && trashFolder && launchedDirectly(*entry) &&
                                  engine &&
                                  !(entry->installDir && entry->installDir->externalValue());
  // A game without an entry in the file has nothing to plan from, so the plan is a single step
  // that forgets its id and leaves a tombstone.
  if (!plan && !entry) {
    plan = RemovalPlan{.game = GameID{current},
                       .title = game ? game->title : current,
                       .steps = {RemovalPlan::Forget{.game = GameID{current}, .tombstone = true}},
                       .processNames = game ? game->processNames : std::vector<std::string>{},
                       .bottle = game ? std::optional(game->bottle) : std::nullopt};
  }

  Removal::Context context;
  context.engine = engine;
  context.settings = preferences;
  context.running = snapshot;
  context.store = store;
  const auto take = setup_.snapshot;
  const GameLibrary shown = *library;
  // Takes a fresh snapshot on each call, so a step that asks late sees what runs at that moment,
  // unlike the fixed list in context.running.
  context.programs = [take, shown] { return take(shown).programs; };
  context.trash = Removal::moveToSharedTrash;
  // The game's saves are backed up before anything of it is removed; a failed backup stops
  // a removal that changes files.
  auto savesBackedUp = std::make_shared<std::atomic<bool>>(false);
  context.backUpSaves = [saves = setup_.ports.saves,
                         savesBackedUp](const Removal::SaveTarget& target) {
    // Set only when the service reports that it made a backup, since the finished row tells the
    // player that one exists.
    if (saves->backUpBeforeRemovingGame(target)) savesBackedUp->store(true);
  };
  context.backUpEnvironment = [saves = setup_.ports.saves](const Removal::SaveTarget& target) {
    saves->backUpEnvironmentBeforeRemovingGame(target);
  };
  // The replaceable lookup and run functions are copied out here, so the worker doesn't have to
  // reach into the model for them.
  auto lookup = findUninstaller;
  auto run = runRemovalPlan;
  std::weak_ptr<AppModel> weak = weak_from_this();

  std::shared_ptr<MainQueue> main = setup_.main;
  spawn([weak, main, plan, entry, trashFolder, confirmed = std::move(confirmed), lookForUninstaller,
         context, lookup, run, take, shown, file, preferences, activity, gameID, current,
         savesBackedUp, title = game ? game->title : current, done](std::stop_token stop) mutable {
    std::exception_ptr failed;
    try {
      if (!plan) {
        Removal::Kind kind{Removal::Kind::RemoveFromLibrary{.trashFolder = trashFolder}};
        if (lookForUninstaller) {
          const Bottle bottle(entry->bottle);
          std::optional<Removal::Uninstaller> found;
          try {
            found = lookup ? lookup(*entry, bottle, *context.engine, preferences, stop)
                           : Removal::findUninstaller(*entry, bottle, *context.engine, preferences,
                                                      stop);
          } catch (const CancellationError&) {
            // A stop during the search goes on to the outer handler and ends the removal; other
            // standard exceptions only mean that no uninstaller was found.
            throw;
          } catch (const std::exception&) {
            // A listing that fails counts as no uninstaller.
          }
          // The kind becomes Uninstall even when the search found nothing; the planner then
          // receives an empty uninstaller.
          kind = Removal::Kind{Removal::Kind::Uninstall{.uninstaller = found}};
        }
        plan = Removal::plan(*entry, kind, {.context = file->entries});
        // The folder that goes is the one the player was asked about, not whatever took its
        // name while the question showed.
        if (confirmed) Removal::takeConfirmed(*plan, *confirmed);
      }
      // The search and the planning take time, so the list of running programs is taken anew just
      // before the plan runs.
      context.running = take(shown);
      if (run)
        run(*plan, context, stop);
      else
        Removal::run(*plan, context, stop);
    } catch (...) {
      // Whatever went wrong is carried to the main thread, where it reaches done.
      failed = std::current_exception();
    }
    // What the removal changed in the store's library, worked out here so the main thread
    // takes only that.
    std::shared_ptr<const LibraryFile> after;
    std::optional<std::set<std::string>> removed;
    // After a failure both values stay empty, and the landing below is skipped.
    if (!failed) {
      after = context.store->current();
      removed = LibraryMerge::removedBetween(*file, *after);
    }
    main->post([weak, failed, activity, done, store = context.store, gameID, current, savesBackedUp,
                title, file, after = std::move(after), removed = std::move(removed)] {
      auto owner = weak.lock();
      if (!owner) return;
      AppModel& model = *owner;
      if (!failed) {
        // A game that is gone must not start a recording or a tuning session when a game of
        // the same id comes back.
        model.armedCaptures.erase(current);
        model.armedTuning.erase(current);
        model.landRemoval(*store, file, after, removed);
        // Both the id the caller used and the canonical one are passed, as they can differ.
        model.ports().shortcuts->removeShortcuts({gameID, current});
      }
      // A success with a backup leaves a finished row that says so. In the other cases an open row
      // is taken away, after a failure too, since done reports the error.
      if (!failed && savesBackedUp->load()) {
        // The backup happened on the removal's worker; its row says so once the game is gone.
        model.tasks.modify([&](TaskCenter& centre) {
          std::string key = activity.value_or("");
          // No row was opened for an entry that doesn't launch directly, so one is added and
          // finished within the same change, only to tell of the backup.
          if (!activity) {
            ++model.serial;
            key = "remove#" + std::to_string(model.serial);
            centre.activities.push_back(
                {.id = key,
                 .scope = ActivityItem::Scope::game(current),
                 .title = localized("Removing %@", "An activity's title", {title}),
                 .detail = std::nullopt,
                 .fraction = std::nullopt,
                 .cancellable = false,
                 .startedAt = model.setup().now(),
                 .action = std::nullopt,
                 .finished = false,
                 .kind = ActivityItem::Kind::other});
          }
          centre.finish(key, removedWithSavesTitle(title), std::nullopt, model.setup().now());
        });
      } else if (activity) {
        model.tasks.modify([&](TaskCenter& centre) { centre.remove(*activity); });
      }
      // Called last, so the caller finds the library and the rows already up to date.
      done(failed);
    });
  });
}

}  // namespace ombrel
