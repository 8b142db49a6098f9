// Work that waits for a starting store client, the launches a store has in progress, and the
// front of the task that closes a store's client.
#include <algorithm>
#include <utility>

#include "base/log.h"
#include "core/localizer.h"
#include "launch/processes.h"
#include "model/app_model.h"
#include "model/task_runner.h"

namespace ombrel {

bool AppModel::waitForStores(const std::set<Store>& stores, std::function<void()> then) {
  if (!isDemo) {
    const Date now = setup_.now();
    for (Store store : stores) {
      if (!isStoreStarting(store, now)) continue;
      // The queued action asks again, so another store of the set that still starts holds it
      // back in turn.
      std::vector<std::function<void()>>& queued = storeQueue[store];
      queued.push_back([weak = weak_from_this(), stores, then] {
        if (auto model = weak.lock()) model->waitForStores(stores, then);
      });
      Log::info("model", "store.still-starting",
                {{"store", std::string(rawValue(store))},
                 {"queued", static_cast<std::int64_t>(queued.size())}});
      // One watch per store; one already running takes this action along.
      watchStoreStart(store);
      return true;
    }
  }
  if (then) then();
  return false;
}

bool AppModel::isLaunchOfStore(const std::string& gameID, Store store) const {
  const Game* game = library->game(GameID{gameID});
  return game && game->store == store;
}

std::optional<std::string> AppModel::launchWaitingGame(Store store) const {
  std::optional<std::string> first;
  Date earliest;
  for (const auto& [gameID, progress] : *launches) {
    if (!isLaunchOfStore(gameID, store)) continue;
    if (!first || progress.startedAt < earliest) {
      first = gameID;
      earliest = progress.startedAt;
    }
  }
  return first;
}

bool AppModel::launchWaiting(Store store) const { return launchWaitingGame(store).has_value(); }

std::optional<std::string> AppModel::closeStore(Store store, bool cancelPendingQuit,
                                                bool politely) {
  if (cancelPendingQuit) keepStoreOpen(store);
  StoreCloseInputs inputs{.store = store,
                          .politely = politely,
                          .engine = Processes::runningEngine(BottleID(store), *running),
                          .engineInUse = engineFolder(),
                          .settings = settings(),
                          .seams = storeQueueSeams,
                          .model = weak_from_this(),
                          .library = *library,
                          .snapshot = setup_.snapshot};
  TaskRunner::Options options;
  options.kind = ActivityItem::Kind::other;
  options.cancellable = false;
  options.context.store = store;
  return runner().runTask(
      localized("Closing %@", "An activity's title", {store::title(store)}),
      ActivityItem::Scope::store(store),
      [inputs = std::move(inputs)](TaskRunner::Context& context) -> std::optional<TaskEnd> {
        return storeCloseWork(inputs, context.stop);
      },
      std::move(options));
}

}  // namespace ombrel
