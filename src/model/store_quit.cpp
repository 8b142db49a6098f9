// Quitting a store's client from the app: its launches in progress are cancelled and waited
// for, its running games count as stopped by the player, and its Wine session ends only
// while no other work holds the store's bottle.
#include <memory>
#include <utility>

#include "base/log.h"
#include "bottles/bottle_gate.h"
#include "bottles/bottle_services.h"
#include "bottles/bottle_stop.h"
#include "model/app_model.h"
#include "model/task_runner.h"
#include "stores/store_client_stop.h"

namespace ombrel {

namespace {

// Cancelled launches are awaited one after the other, then the store closes.
void closeAfter(std::weak_ptr<AppModel> weak, std::vector<std::string> keys, std::size_t next,
                Store store) {
  auto model = weak.lock();
  if (!model) return;
  if (next == keys.size()) {
    model->closeStore(store, true, false);
    return;
  }
  const std::string key = keys[next];
  model->runner().awaitTask(key, [weak, keys = std::move(keys), next, store]() mutable {
    closeAfter(std::move(weak), std::move(keys), next + 1, store);
  });
}

}  // namespace

void AppModel::quitStore(Store store) {
  if (isDemo) return;
  keepStoreOpen(store);
  const auto storeOf = storeLookup();
  std::vector<std::string> stopping;
  for (const std::string& gameID : running->games) {
    if (storeOf(gameID) == store) stopping.push_back(gameID);
  }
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
    if (works.contains(key)) keys.push_back(key);
  }
  if (keys.empty()) {
    closeStore(store, true, false);
    return;
  }
  Log::info("model", "store.quit-cancels-launch",
            {{"store", std::string(rawValue(store))},
             {"launches", static_cast<std::int64_t>(keys.size())}});
  for (const std::string& key : keys) runner().cancel(key);
  closeAfter(weak_from_this(), std::move(keys), 0, store);
}

AppModel::TaskEnd AppModel::storeCloseWork(const StoreCloseInputs& inputs, std::stop_token stop) {
  const Bottle bottle(inputs.store);
  const std::optional<std::filesystem::path> engine =
      inputs.engine ? inputs.engine : inputs.engineInUse;
  if (inputs.politely && engine) {
    const bool left =
        inputs.seams.askClientToQuit
            ? inputs.seams.askClientToQuit(inputs.store, *engine, inputs.settings, clientQuitLimit,
                                           stop)
            : !StoreClient::askToClose(store::clientExeName(inputs.store), bottle.id, *engine,
                                       inputs.settings, clientQuitLimit, stop);
    Log::info("model", left ? "store-quit.exited" : "store-quit.exit-slow",
              {{"store", std::string(rawValue(inputs.store))}});
  }
  stopBottleUnderGate(bottle, engine, inputs.settings, inputs.seams, stop);
  if (!inputs.model.expired()) {
    onMain(inputs.model, stop,
           [id = bottle.id](AppModel& model) { model.forgetBottleSessionEngines(id); });
  }
  return TaskEnd{};
}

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

std::optional<std::string> AppModel::storeQuitKeeps(Store store, bool closedAtStart) const {
  if (!settings().quitStoreAfterPlay.value_or(false)) return "off";
  // A client the player opened, or acted on since, is the player's to quit.
  if (!storesOpenedForPlay.contains(store)) return "openedByPlayer";
  // Only Steam's downloads can be seen; another client might be in the middle of one.
  if (store != Store::steam) return "cantTellDownloads";
  if (!running->clients.contains(store)) return "notRunning";
  if (closedAtStart) return "closedAtStart";
  const BottleID bottle(store);
  const auto ofBottle = [&](const std::string& gameID) {
    const Game* game = library->game(GameID{gameID});
    return game && game->bottle == bottle;
  };
  const auto known = [&](const std::string& gameID) {
    return library->game(GameID{gameID}) != nullptr;
  };
  for (const std::string& gameID : running->games)
    if (!known(gameID) || ofBottle(gameID)) return "otherGame";
  const auto storeOf = storeLookup();
  for (const auto& [gameID, progress] : *launches)
    if (!known(gameID) || ofBottle(gameID) || storeOf(gameID) == store) return "launching";
  for (const ActivityItem& item : tasks->active()) {
    const Store* scoped = item.scope.storeValue();
    const std::string* gameID = item.scope.gameID();
    if ((scoped && *scoped == store) || item.scope.isEngine() ||
        (gameID && (ofBottle(*gameID) || storeOf(*gameID) == store)))
      return "busy";
  }
  for (const Game& game : library->games())
    if (game.bottle == bottle && std::holds_alternative<InstallState::Updating>(game.state.value))
      return "downloading";
  if (auto others = running->unknownPrograms.find(bottle);
      others != running->unknownPrograms.end() && !others->second.empty())
    return "otherProgram";
  return std::nullopt;
}

void AppModel::quitStoreAfterPlay(const std::string& gameID, bool closedAtStart) {
  if (!settings().quitStoreAfterPlay.value_or(false)) return;
  const Game* game = library->game(GameID{gameID});
  if (!game) return;
  if (const std::optional<Store> store = game->bottle.store())
    quitStoreAfterPlay(*store, closedAtStart);
}

void AppModel::quitStoreAfterPlay(Store store, bool closedAtStart) {
  if (isDemo || !settings().quitStoreAfterPlay.value_or(false)) return;
  const std::string raw(rawValue(store));
  const std::string key = "store-quit:" + raw;
  if (auto pending = works.find(key); pending != works.end()) {
    if (!pending->second.stop_requested()) return;
    works.erase(pending);
  }
  if (const auto why = storeQuitKeeps(store, closedAtStart)) {
    Log::info("model", "store-quit.kept", {{"store", raw}, {"why", *why}});
    return;
  }
  std::stop_source countdown;
  works[key] = countdown;
  Log::info("model", "store-quit.counting",
            {{"store", raw}, {"seconds", static_cast<std::int64_t>(storeQuitCountdown.count())}});
  after(storeQuitCountdown, [weak = weak_from_this(), store, key, raw, countdown] {
    auto model = weak.lock();
    if (!model) return;
    auto pending = model->works.find(key);
    // Called off, or another countdown took its place.
    if (pending == model->works.end() || pending->second != countdown) return;
    model->works.erase(pending);
    if (countdown.stop_requested()) return;
    if (const auto why = model->storeQuitKeeps(store, false)) {
      Log::info("model", "store-quit.kept", {{"store", raw}, {"why", *why}, {"at", "end"}});
      return;
    }
    model->storesOpenedForPlay.erase(store);
    const bool started = model->closeStore(store, false, true).has_value();
    Log::info("model", started ? "store-quit.quit" : "store-quit.blocked", {{"store", raw}});
  });
}

}  // namespace ombrel
