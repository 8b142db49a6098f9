// Quitting a store's client from the app: its launches in progress are cancelled and waited
// for, its running games count as stopped by the player, and its Wine session ends only
// while no other work holds the store's bottle.
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "base/error.h"
#include "base/log.h"
#include "bottles/bottle_gate.h"
#include "bottles/bottle_services.h"
#include "bottles/bottle_stop.h"
#include "model/app_model.h"
#include "model/task_runner.h"
#include "stores/store_client_stop.h"

namespace ombrel {

namespace {

// Fractional seconds don't convert to whole nanoseconds implicitly, hence the cast; 2.5 seconds,
// for example, become 2,500,000,000 ns. finishStoreQuit waits this long before it takes a finished
// note away.
const auto noteLife = std::chrono::duration_cast<std::chrono::nanoseconds>(
    std::chrono::duration<double>(TaskCenter::linger));

// Cancelled launches are awaited one after the other, then the store closes.
void closeAfter(std::weak_ptr<AppModel> weak, std::vector<std::string> keys, std::size_t next,
                Store store) {
  // The chain holds the model weakly between two waits, so a model that went away meanwhile just
  // ends it.
  auto model = weak.lock();
  if (!model) return;
  // With two keys the calls come with next at 0, 1 and 2, and the last of them closes the store.
  if (next == keys.size()) {
    model->closeStore(store, true, false);
    return;
  }
  // Copied out, because keys itself moves into the closure within the same call.
  const std::string key = keys[next];
  model->runner().awaitTask(key, [weak, keys = std::move(keys), next, store]() mutable {
    closeAfter(std::move(weak), std::move(keys), next + 1, store);
  });
}

}  // namespace

// The player's own quit. It closes the store without asking the client politely, and without the
// checks of StoreQuitAfterPlay::decide. Launches that still have work are cancelled first, and the
// close then waits for them through closeAfter.
void AppModel::quitStore(Store store) {
  if (isDemo) return;
  keepStoreOpen(store);
  const auto storeOf = storeLookup();
  std::vector<std::string> stopping;
  for (const std::string& gameID : running->games) {
    if (storeOf(gameID) == store) stopping.push_back(gameID);
  }
  // The games are marked before anything is cancelled or closed, so that their end already counts
  // as a stop by the player when the session goes down. The task center is modified only if there
  // is a game to mark.
  if (!stopping.empty()) {
    tasks.modify([&](TaskCenter& center) {
      for (const std::string& gameID : stopping) center.markStopping(gameID);
    });
  }
  std::vector<std::string> keys;
  const auto storeScope = ActivityItem::Scope::store(store);
  for (const auto& [gameID, progress] : *launches) {
    if (!storeScope.overlaps(ActivityItem::Scope::game(gameID), storeOf)) continue;
    const std::string key = TaskCenter::launchKey(gameID);
    // A launch without an entry in works has nothing to cancel or to wait for, so it doesn't delay
    // the close.
    if (works.contains(key)) keys.push_back(key);
  }
  if (keys.empty()) {
    closeStore(store, true, false);
    return;
  }
  Log::info("model", "store.quit-cancels-launch",
            {{"store", std::string(rawValue(store))},
             {"launches", static_cast<std::int64_t>(keys.size())}});
  // All launches are told to stop before the first wait. Cancelling each one in its turn inside
  // closeAfter would let the second run on until the first had ended.
  for (const std::string& key : keys) runner().cancel(key);
  closeAfter(weak_from_this(), std::move(keys), 0, store);
}

// Works from the copies in StoreCloseInputs, and goes back to the model only through onMain. The
// polite wait comes first and decides nothing: whether the client left, was slow or couldn't be
// asked, the bottle is stopped afterwards.
AppModel::TaskEnd AppModel::storeCloseWork(const StoreCloseInputs& inputs, std::stop_token stop) {
  const Bottle bottle(inputs.store);
  // The engine found running in the bottle goes before the one in use now, since the two can
  // differ and the stop is meant for the session that is running.
  const std::optional<std::filesystem::path> engine =
      inputs.engine ? inputs.engine : inputs.engineInUse;
  if (inputs.politely && engine) awaitStoreExit(inputs, bottle, *engine, stop);
  stopBottleUnderGate(bottle, engine, inputs.settings, inputs.seams, stop);
  // This comes after the stop, so the model keeps its record of the session's engines while they
  // are still needed. An exception from the stop skips it and leaves the record in place.
  if (!inputs.model.expired()) {
    onMain(inputs.model, stop,
           [id = bottle.id](AppModel& model) { model.forgetBottleSessionEngines(id); });
  }
  return TaskEnd{};
}

// Asks the client to exit, then looks about once a second until it is gone, the limit has passed
// or a stop is requested. A failed or cancelled request is logged and ends the wait without an
// error, so that storeCloseWork goes on to stop the bottle.
void AppModel::awaitStoreExit(const StoreCloseInputs& inputs, const Bottle& bottle,
                              const std::filesystem::path& engine, std::stop_token stop) {
  const std::string raw(rawValue(inputs.store));
  const StoreQueueSeams& seams = inputs.seams;
  bool asked = false;
  try {
    asked = seams.requestClientExit
                ? seams.requestClientExit(bottle, engine, inputs.settings, stop)
                : BottleSession::shutDownSteam(bottle, engine, inputs.settings,
                                               BottleServices::fromShared(), stop);
  } catch (const CancellationError&) {
    Log::info("model", "store-quit.exit-slow", {{"store", raw}});
    return;
  } catch (const std::exception& error) {
    Log::info("model", "store-quit.exit-request-failed",
              {{"store", raw}, {"error", std::string(error.what())}});
    return;
  }
  // No exit was requested, so there is nothing to wait for.
  if (!asked) return;
  const auto now = seams.exitClock ? seams.exitClock : [] { return ContinuousClock::now(); };
  const auto pause =
      seams.exitPause ? seams.exitPause : [](std::chrono::milliseconds delay, std::stop_token s) {
        // The predicate is constantly false, so the wait ends on the timeout or on a stop request,
        // and a cancel doesn't have to sit out the second. The mutex guards no data; the wait just
        // needs a lock to hold.
        std::mutex lock;
        std::condition_variable_any wake;
        std::unique_lock guard(lock);
        wake.wait_for(guard, s, delay, [] { return false; });
      };
  const auto snapshot = inputs.snapshot ? inputs.snapshot : [](const GameLibrary& library) {
    return Processes::snapshot(library);
  };
  const auto deadline = now() + clientQuitLimit;
  while (true) {
    // Tested before the look, so no new snapshot of the processes is taken once time is up. A
    // limit of 10 seconds, for instance, would give at most about ten looks.
    if (now() >= deadline || stop.stop_requested()) {
      Log::info("model", "store-quit.exit-slow", {{"store", raw}});
      return;
    }
    if (!snapshot(inputs.library).clients.contains(inputs.store)) {
      Log::info("model", "store-quit.exited", {{"store", raw}});
      return;
    }
    pause(std::chrono::seconds(1), stop);
  }
}

// Does nothing without an engine or while the bottle isn't ready. The closure captures by
// reference, so withBottle has to have run it by the time it returns.
void AppModel::stopBottleUnderGate(const Bottle& bottle,
                                   const std::optional<std::filesystem::path>& engine,
                                   const Preferences& settings, const StoreQueueSeams& seams,
                                   std::stop_token stop) {
  if (!engine || !bottle.isReady()) return;
  BottleGate::shared()->withBottle(
      bottle.id,
      [&] {
        if (seams.stopSession) {
          seams.stopSession(bottle, *engine, settings, stop);
        } else {
          BottleSession::stop(bottle, *engine, settings, BottleServices::fromShared(), stop);
        }
      },
      stop);
}

// Gathers what decide weighs. At the start of a countdown there is no look and the model's last
// snapshot serves; at the end the fresh look replaces it and adds the store's own downloads.
// Launches, tasks and the library are read from the model both times, so this belongs on the main
// thread.
StoreQuitAfterPlay::Facts AppModel::storeQuitFacts(
    Store store, bool closedAtStart, const std::optional<StoreQuitAfterPlay::Look>& look) const {
  const Processes::Snapshot& snapshot = look ? look->running : *running;
  const BottleID bottle(store);
  StoreQuitAfterPlay::Facts facts;
  facts.enabled = settings().quitStoreAfterPlay.value_or(false);
  facts.openedForPlay = storesOpenedForPlay.contains(store);
  facts.tellsDownloads = StoreQuitAfterPlay::tellsDownloads(store);
  facts.clientRunning = snapshot.clients.contains(store);
  facts.closedAtStart = closedAtStart;

  std::set<std::string> ofStore;
  for (const Game& game : library->games(bottle)) ofStore.insert(game.id.rawValue);
  const auto ofBottle = [&](const std::string& gameID) {
    // A running game the library doesn't know counts as one of this bottle, so a doubt keeps the
    // store open.
    const Game* game = library->game(GameID{gameID});
    return !game || game->bottle == bottle;
  };
  for (const std::string& gameID : snapshot.games)
    if (ofBottle(gameID)) facts.gamesRunning.push_back(gameID);
  // Sorted, so the list doesn't depend on the order in which the snapshot holds the games.
  std::sort(facts.gamesRunning.begin(), facts.gamesRunning.end());

  const auto storeOf = storeLookup();
  // Either the bottle or the store is enough, because a game's store and the bottle it lives in
  // are separate fields.
  for (const auto& [gameID, progress] : *launches)
    if (ofBottle(gameID) || storeOf(gameID) == store) facts.launching = true;
  for (const ActivityItem& item : tasks->active()) {
    const Store* scoped = item.scope.storeValue();
    const std::string* gameID = item.scope.gameID();
    // Work on an engine counts against whichever store is asked about, since it isn't tied to one
    // bottle. Work on a game counts if the game lives in this bottle or belongs to this store.
    if ((scoped && *scoped == store) || item.scope.isEngine() ||
        (gameID && (ofStore.contains(*gameID) || storeOf(*gameID) == store)))
      facts.busy = true;
  }

  // A set, so a title that both the library and the look report appears once.
  std::set<std::string> downloading;
  for (const Game& game : library->games(bottle))
    if (std::holds_alternative<InstallState::Updating>(game.state.value))
      downloading.insert(game.title);
  if (look) downloading.insert(look->storeBusy.begin(), look->storeBusy.end());
  facts.downloading.assign(downloading.begin(), downloading.end());

  if (auto unplaced = snapshot.unknownPrograms.find(bottle);
      unplaced != snapshot.unknownPrograms.end())
    facts.otherPrograms = StoreQuitAfterPlay::otherPrograms(unplaced->second, store);
  // These programs couldn't be tied to a bottle, so they hold back whichever store is asked about.
  for (std::string& name : StoreQuitAfterPlay::unplacedPrograms(snapshot.programs))
    facts.otherPrograms.push_back(std::move(name));
  return facts;
}

// Gives the reason's raw text for the log, or nothing if the store may quit.
std::optional<std::string> AppModel::storeQuitKeeps(Store store, bool closedAtStart) const {
  const auto decision = StoreQuitAfterPlay::decide(storeQuitFacts(store, closedAtStart));
  if (const auto* keep = std::get_if<StoreQuitAfterPlay::Keep>(&decision))
    return std::string(rawValue(keep->reason));
  return std::nullopt;
}

// Starts a countdown after a game has closed, provided the checks already pass. They are made
// again in finishStoreQuit, because much can change while the seconds run.
void AppModel::quitStoreAfterPlay(const std::string& gameID, bool closedAtStart) {
  if (isDemo || !settings().quitStoreAfterPlay.value_or(false)) return;
  const Game* game = library->game(GameID{gameID});
  if (!game) return;
  // The store comes from the bottle and not from game->store, as it is the bottle's client that
  // would quit. A bottle without a store ends here, and a countdown already running isn't started
  // over.
  const std::optional<Store> store = game->bottle.store();
  if (!store || storeQuitPending.contains(*store)) return;
  const std::string raw(rawValue(*store));
  if (const auto why = storeQuitKeeps(*store, closedAtStart)) {
    Log::info("model", "store-quit.kept", {{"store", raw}, {"game", gameID}, {"why", *why}});
    return;
  }
  startStoreQuitCountdown(*store, game->title);
}

void AppModel::startStoreQuitCountdown(Store store, const std::string& gameTitle) {
  const std::string key = StoreQuitBook::key(store);
  // Each countdown gets a new number. Ticks, looks and timers carry it along and give up when the
  // entry they find has another, so leftovers of an old countdown can't touch a new one.
  const std::uint64_t token = ++storeQuitTokens;
  ActivityItem row;
  row.id = key;
  row.scope = ActivityItem::Scope::app();
  row.title = StoreQuitBook::countdownTitle(store);
  row.detail =
      StoreQuitBook::countdownDetail(store, gameTitle, StoreQuitBook::countdownSeconds);
  row.fraction = 0.0;
  row.cancellable = true;
  row.startedAt = setup_.now();
  row.kind = ActivityItem::Kind::other;

  // A note left from the previous countdown goes now, so the store doesn't show two rows.
  storeQuitEnded.erase(store);
  std::stop_source countdown;
  // Filed under the row's own id. The copy shares its stop state with countdown, so a stop
  // requested through works reaches the token used below.
  works[key] = countdown;
  // The row's Cancel stops the source; the player's choice is then taken on the main thread,
  // never inside the cancel that is still walking the works.
  auto onCancel = std::make_shared<std::stop_callback<std::function<void()>>>(
      countdown.get_token(),
      std::function<void()>([weak = weak_from_this(), main = setup_.main, store, token] {
        main->post([weak, store, token] {
          if (auto model = weak.lock()) model->storeQuitKeptByPlayer(store, token);
        });
      }));
  storeQuitPending[store] = StoreQuitPending{token, row, std::move(onCancel)};
  Log::info("model", "store-quit.counting",
            {{"store", std::string(rawValue(store))},
             {"seconds", static_cast<std::int64_t>(StoreQuitBook::countdownSeconds)}});
  scheduleViewUpdate();
  storeQuitTick(store, token, gameTitle, StoreQuitBook::countdownSeconds, countdown.get_token());
}

// Runs once per second with remaining counting down to 0, where it takes the fresh look instead.
// The pending entry stays during that look, so the row is still shown and can still be cancelled.
void AppModel::storeQuitTick(Store store, std::uint64_t token, const std::string& gameTitle,
                             std::int64_t remaining, std::stop_token stop) {
  auto pending = storeQuitPending.find(store);
  if (pending == storeQuitPending.end() || pending->second.token != token) return;
  if (remaining > 0) {
    ActivityItem& row = pending->second.row;
    row.detail = StoreQuitBook::countdownDetail(store, gameTitle, remaining);
    // With a countdown of 10 seconds, for example, 7 remaining gives (10 - 7) / 10 = 0.3.
    row.fraction = static_cast<double>(StoreQuitBook::countdownSeconds - remaining) /
                   static_cast<double>(StoreQuitBook::countdownSeconds);
    scheduleViewUpdate();
    setup_.main->postAfter(
        std::chrono::seconds(1), stop,
        [weak = weak_from_this(), store, token, gameTitle, remaining, stop] {
          if (auto model = weak.lock())
            model->storeQuitTick(store, token, gameTitle, remaining - 1, stop);
        });
    return;
  }
  // The fresh look reads processes and Steam's files, so it is taken off the main thread
  // from copies.
  spawn([weak = weak_from_this(), main = setup_.main, store, token, library = *library,
         snapshot = setup_.snapshot, stop](std::stop_token) {
    StoreQuitAfterPlay::Look look;
    look.running = snapshot ? snapshot(library) : Processes::snapshot(library);
    // Other stores have no such reading, and decide keeps them open through tellsDownloads anyway.
    if (store == Store::steam)
      look.storeBusy = StoreQuitAfterPlay::steamDownloads(Bottle(store).prefix());
    main->post([weak, store, token, look = std::move(look), stop] {
      auto model = weak.lock();
      // A cancel meanwhile reaches the player's choice through the stop callback.
      if (!model || stop.stop_requested()) return;
      model->finishStoreQuit(store, token, look);
    });
  });
}

// Reached through the stop callback. Dropping the store from storesOpenedForPlay makes the choice
// last: the next game that closes finds openedForPlay false, and decide answers openedByPlayer.
void AppModel::storeQuitKeptByPlayer(Store store, std::uint64_t token) {
  auto pending = storeQuitPending.find(store);
  if (pending == storeQuitPending.end() || pending->second.token != token) return;
  // Copied before the erase, which ends the life of the row it comes from.
  const std::string key = pending->second.row.id;
  storeQuitPending.erase(pending);
  works.erase(key);
  storesOpenedForPlay.erase(store);
  Log::info("model", "store-quit.kept-by-player", {{"store", std::string(rawValue(store))}});
  scheduleViewUpdate();
}

// Ends the countdown and decides anew with the fresh look. The pending entry and its work go
// first, so by the time the store closes there is no countdown left to cancel.
void AppModel::finishStoreQuit(Store store, std::uint64_t token,
                               const StoreQuitAfterPlay::Look& look) {
  auto pending = storeQuitPending.find(store);
  if (pending == storeQuitPending.end() || pending->second.token != token) return;
  const ActivityItem row = pending->second.row;
  storeQuitPending.erase(pending);
  works.erase(row.id);
  const std::string raw(rawValue(store));

  std::optional<StoreQuitAfterPlay::Reason> noted;
  const auto decision = StoreQuitAfterPlay::decide(storeQuitFacts(store, false, look));
  if (const auto* keep = std::get_if<StoreQuitAfterPlay::Keep>(&decision)) {
    Log::info("model", "store-quit.kept",
              {{"store", raw}, {"why", std::string(rawValue(keep->reason))}, {"at", "end"}});
    noted = keep->reason;
  } else {
    // Cleared after decide has read it; any earlier and the answer would be openedByPlayer.
    // closeStore then gets false, to leave pending quits alone, and true, to ask the client
    // politely.
    storesOpenedForPlay.erase(store);
    if (closeStore(store, false, true)) {
      Log::info("model", "store-quit.quit", {{"store", raw}});
    } else {
      Log::info("model", "store-quit.blocked", {{"store", raw}});
      // No task was started, so the player gets the same note as for a store in use.
      noted = StoreQuitAfterPlay::Reason::busy;
    }
  }
  if (noted) {
    // Some reasons have no note; then the row simply disappears.
    if (std::optional<std::string> note = StoreQuitBook::keptNote(store, *noted)) {
      ActivityItem ended = row;
      ended.title = *note;
      ended.detail.reset();
      ended.fraction = 1.0;
      ended.cancellable = false;
      ended.finished = true;
      // The token lets the timer below recognize its own note and leave a later one for the same
      // store alone.
      storeQuitEnded[store] = StoreQuitEnded{ended, token};
      // Cancelled or not, the note goes when its time is up.
      setup_.main->postAfter(noteLife, {}, [weak = weak_from_this(), store, token] {
        auto model = weak.lock();
        if (!model) return;
        auto left = model->storeQuitEnded.find(store);
        if (left == model->storeQuitEnded.end() || left->second.token != token) return;
        model->storeQuitEnded.erase(left);
        model->scheduleViewUpdate();
      });
    }
  }
  scheduleViewUpdate();
}

// Without a store it ends every pending countdown. Unlike storeQuitKeptByPlayer it leaves
// storesOpenedForPlay as it is, so a later game can start a countdown again.
void AppModel::cancelStoreQuit(std::optional<Store> store) {
  std::vector<Store> stores;
  if (store) {
    stores.push_back(*store);
  } else {
    // The stores are collected first, because the loop below erases from this map.
    for (const auto& [pending, entry] : storeQuitPending) stores.push_back(pending);
  }
  for (Store each : stores) {
    const std::string key = StoreQuitBook::key(each);
    // The entry owns the stop callback, so erasing it before request_stop keeps this cancel from
    // being posted as the player's choice.
    bool cancelled = storeQuitPending.erase(each) > 0;
    if (auto work = works.find(key); work != works.end()) {
      if (!work->second.stop_requested()) {
        work->second.request_stop();
        cancelled = true;
      }
      works.erase(work);
    }
    if (!cancelled) continue;
    Log::info("model", "store-quit.cancelled", {{"store", std::string(rawValue(each))}});
    scheduleViewUpdate();
  }
}

// Off is stored as no value, which the readers here take as false. The setting is saved before the
// countdowns are cancelled, so no new one can start from the old value.
void AppModel::setQuitStoreAfterPlay(bool on) {
  if (isDemo) return;
  Preferences next = settings();
  if (on) {
    next.quitStoreAfterPlay = true;
  } else {
    next.quitStoreAfterPlay.reset();
  }
  setSettings(next);
  if (!on) cancelStoreQuit(std::nullopt);
  Log::info("model", "store-quit.setting", {{"on", on}});
}

// Countdowns and notes together, oldest first. The sort is stable, so on equal start times a
// countdown stays ahead of a note.
std::vector<ActivityItem> AppModel::storeQuitRows() const {
  std::vector<ActivityItem> rows;
  for (const auto& [store, pending] : storeQuitPending) rows.push_back(pending.row);
  for (const auto& [store, ended] : storeQuitEnded) rows.push_back(ended.row);
  std::stable_sort(rows.begin(), rows.end(), [](const ActivityItem& a, const ActivityItem& b) {
    return a.startedAt < b.startedAt;
  });
  return rows;
}

}  // namespace ombrel
