// Setting up and opening store clients, bringing a client or its installer to the front,
// and the stores still starting with the watch that releases what waits on them.
#include <algorithm>
#include <utility>

#include "base/log.h"
#include "base/unicode.h"
#include "core/localizer.h"
#include "engine/authenticode_installer.h"
#include "model/app_model.h"
#include "model/store_setup_work.h"
#include "model/task_runner.h"
#include "stores/store_client.h"

namespace ombrel {

namespace {

// Windows program names ignore case, so the same client can be listed with different capitals.
bool sameProgram(std::string_view a, std::string_view b) {
  return Unicode::caseInsensitiveCompare(a, b) == 0;
}

// Pids of the snapshot's programs of that name placed in the bottle, in snapshot order.
std::vector<pid_t> programsIn(const Processes::Snapshot& snapshot, std::string_view name,
                              const BottleID& bottle) {
  std::vector<pid_t> pids;
  for (const Processes::Program& program : snapshot.programs) {
    if (program.bottle && *program.bottle == bottle && sameProgram(program.exe, name))
      pids.push_back(program.pid);
  }
  return pids;
}

// The callback refers to the context without owning it, so it must not be called after the task's
// work has returned.
ProgressCallback reportTo(TaskRunner::Context& context) {
  return [&context](const std::string& detail, std::optional<double> fraction) {
    context.progress(detail, fraction);
  };
}

}  // namespace

// Brings a store from any stage to an opened client: bottle, client, start. Each of the first two
// steps is skipped when its result is already there, so a repeat after a failure carries on from
// where the last one ended.
TaskRunner::End storeSetUpWork(Store store, const GameLibrary& library, const StoreSteps& steps,
                               const SnapshotOf& snapshot, TaskRunner::Context& context) {
  const bool clientPresent = steps.hasClient(store);
  // Checked before the bottle is made, so a store whose installer can't be verified fails without
  // leaving a new bottle behind.
  if (!clientPresent && !steps.installerCanBeVerified(store)) throw signerNotConfirmed(store);
  if (!steps.bottleIsReady(store))
    steps.prepareBottle(store, context.engineFolder, context.settings, reportTo(context),
                        context.stop);
  // Preparing may have ended while a stop was being asked for; this keeps the installer from
  // starting after it.
  if (context.stop.stop_requested()) throw CancellationError();
  // Asked again instead of using clientPresent, as the bottle may have been prepared since then.
  if (!steps.hasClient(store)) {
    // The callback gets its own copies of the weak pointer and the token, so it neither keeps the
    // model alive nor depends on the context.
    const std::weak_ptr<AppModel> weak = context.model;
    const std::stop_token stop = context.stop;
    steps.installClient(
        store, context.engineFolder, context.settings, reportTo(context),
        [weak, stop, store](bool waiting) {
          if (weak.expired()) return;
          try {
            onMain(weak, stop,
                   [store, waiting](AppModel& model) { model.showInstallerAction(store, waiting); });
          } catch (const CancellationError&) {
            // The model went or the task is stopping: no row to change.
          }
        },
        context.stop);
  }
  // The installer may have run for longer than the model lived. The snapshot function may be
  // empty, in which case the bottle is left alone.
  if (context.model.expired()) {
    // Nobody is left to show the client to: leave the bottle as quiet as it was.
    if (snapshot && snapshot(library).clients.contains(store))
      steps.stopBottle(store, context.engineFolder, context.settings, context.stop);
    return AppModel::readyText(store, false);
  }
  context.progress(localized("Opening %@", "A store's start step", {store::title(store)}),
                   std::nullopt);
  steps.startClient(store, context.engineFolder, context.settings, library, nullptr, false,
                    reportTo(context), context.stop);
  // Reached when startClient() returned without throwing, so a failed start is not marked as
  // starting.
  if (!context.model.expired())
    onMain(context.model, context.stop, [store](AppModel& model) { model.markStoreStarting(store); });
  return AppModel::readyText(store, true);
}

// Expects the bottle and the client to be there already; openStore() checks both before it queues
// this work.
TaskRunner::End storeOpenWork(Store store, const GameLibrary& library, const StoreSteps& steps,
                              TaskRunner::Context& context) {
  steps.startClient(store, context.engineFolder, context.settings, library, nullptr, false,
                    reportTo(context), context.stop);
  if (!context.model.expired())
    onMain(context.model, context.stop, [store](AppModel& model) { model.markStoreStarting(store); });
  return TaskRunner::End{};
}

// The order of the cases matters: a running client comes to the front, a waiting launch takes
// over, a start under way is waited for, a ready client is started in a task, and anything else
// goes to setup. False comes back in the demo alone.
bool AppModel::openStore(Store store) {
  assertMain();
  if (isDemo) return false;
  keepStoreOpen(store);
  if (running->clients.contains(store)) {
    // This can't loop: bringStoreToFront() makes the same test first and returns without calling
    // openStore().
    bringStoreToFront(store);
    return true;
  }
  // The launch that asked for the client first is the one it opens with.
  if (const std::optional<std::string> waiting = launchWaitingGame(store)) {
    handOverToLaunch(*waiting, store);
    return true;
  }
  std::weak_ptr<AppModel> weak = weak_from_this();
  if (isStoreStarting(store, setup_.now())) {
    // Once the start has ended the whole decision is made again: the client is then either running
    // and brought forward, or its time ran out and it is opened anew.
    waitForStores({store}, [weak, store] {
      if (auto model = weak.lock()) model->openStore(store);
    });
    return true;
  }
  if (bottleReady->contains(store) && clientReady->contains(store)) {
    TaskRunner::Options options;
    options.kind = ActivityItem::Kind::other;
    options.readiness = Readiness::Action{Readiness::Play{}};
    options.needsEngine = true;
    options.cancellable = true;
    options.context.store = store;
    options.log = StoreClient::clientLogName(store);
    options.retry = [weak, store] {
      if (auto model = weak.lock()) model->openStore(store);
    };
    // The library and the steps are copied here on the main thread, so the task works on its own
    // copies and not on the model's changing state.
    const GameLibrary shown = library.get();
    const StoreSteps steps = storeSteps;
    runner().runTask(
        localized("Opening %@", "An activity's title", {store::title(store)}),
        ActivityItem::Scope::store(store),
        [store, shown, steps](TaskRunner::Context& work) -> std::optional<TaskRunner::End> {
          return storeOpenWork(store, shown, steps, work);
        },
        std::move(options));
    return true;
  }
  setUpStore(store);
  return true;
}

void AppModel::handOverToLaunch(const std::string& gameID, Store store) {
  select(gameID);
  Log::info("model", "store.opens-with-launch",
            {{"store", std::string(rawValue(store))}, {"game", gameID}});
}

// Returns true when the call went on to openStore() and that took it up. Showing a window, or
// queuing behind a start, returns false.
bool AppModel::bringStoreToFront(Store store) {
  assertMain();
  if (isDemo) return false;
  keepStoreOpen(store);
  if (running->clients.contains(store)) {
    activateStoreClient(store);
    return false;
  }
  const std::vector<ActivityItem> active = tasks->active();
  // Any active task of this store counts, whatever it is doing; the search for an installer window
  // then simply finds none if there is none.
  const bool working = std::any_of(active.begin(), active.end(), [&](const ActivityItem& item) {
    const Store* scoped = item.scope.storeValue();
    return scoped != nullptr && *scoped == store;
  });
  if (working) {
    showStoreInstaller(store);
    return false;
  }
  if (isStoreStarting(store, setup_.now())) {
    std::weak_ptr<AppModel> weak = weak_from_this();
    waitForStores({store}, [weak, store] {
      if (auto model = weak.lock()) model->bringStoreToFront(store);
    });
    return false;
  }
  return openStore(store);
}

// Several processes can share the client's program name, so each is tried in turn until one
// reports that its window came forward.
void AppModel::activateStoreClient(Store store) {
  const std::vector<pid_t> pids =
      programsIn(running.get(), store::clientExeName(store), BottleID(store));
  for (pid_t pid : pids) {
    if (storeSteps.activateWindow(pid)) return;
  }
}

// Searches in widening steps: the installer by name, then programs in the bottle that the snapshot
// doesn't recognise, since an installer may go on under another name, and last a separate lookup
// by name.
void AppModel::showStoreInstaller(Store store) {
  const BottleID bottle(store);
  const Processes::Snapshot& snapshot = running.get();
  const std::string installer = store::installerFileName(store);
  std::vector<pid_t> candidates = programsIn(snapshot, installer, bottle);
  if (auto unknown = snapshot.unknownPrograms.find(bottle); unknown != snapshot.unknownPrograms.end()) {
    for (const std::string& name : unknown->second) {
      for (pid_t pid : programsIn(snapshot, name, bottle)) candidates.push_back(pid);
    }
  }
  std::vector<pid_t> tried;
  for (pid_t pid : candidates) {
    // A process can turn up in more than one list. Candidates 41, 57, 41 lead to two attempts, not
    // three.
    if (std::find(tried.begin(), tried.end(), pid) != tried.end()) continue;
    tried.push_back(pid);
    if (storeSteps.activateWindow(pid)) return;
  }
  // Reached when no process from the snapshot came forward; asks the steps for the pids directly,
  // which can find some the snapshot lacks.
  for (pid_t pid : storeSteps.pids(installer, bottle)) {
    if (std::find(tried.begin(), tried.end(), pid) != tried.end()) continue;
    tried.push_back(pid);
    if (storeSteps.activateWindow(pid)) return;
  }
}

// Puts the button on the store's activity row while the installer waits for the player and takes
// it off again when waiting is false. Without an active row for the store nothing changes.
void AppModel::showInstallerAction(Store store, bool waiting) {
  assertMain();
  const std::vector<ActivityItem> active = tasks->active();
  auto row = std::find_if(active.begin(), active.end(), [&](const ActivityItem& item) {
    const Store* scoped = item.scope.storeValue();
    return scoped != nullptr && *scoped == store;
  });
  if (row == active.end()) return;
  const std::optional<ActivityAction> action =
      waiting ? std::optional<ActivityAction>(ActivityAction::showInstaller(store)) : std::nullopt;
  // The row was found in a copy of the list, so the change is made through its id.
  const std::string id = row->id;
  tasks.modify([&](TaskCenter& center) { center.setAction(action, id); });
}

// A start counts until the client shows up among the running programs or the limit is reached,
// whichever comes first; at exactly the limit it has ended.
bool AppModel::isStoreStarting(Store store, const Date& now) const {
  const auto started = storesStarting->find(store);
  if (started == storesStarting->end()) return false;
  if (running->clients.contains(store)) return false;
  return now.secondsSince(started->second) < storeStartLimit;
}

void AppModel::watchStoreStart(Store store) {
  assertMain();
  // One watch per store is enough, since everything that waits for it sits in the same queue.
  if (storeWaiter.contains(store)) return;
  storeWaiter.insert(store);
  // One look now and then once a second on the main thread; the timer holds the model weakly.
  auto look = std::make_shared<std::function<void()>>();
  // The closure also refers to itself weakly: a strong pointer held inside its own function would
  // be a cycle and never be freed.
  std::weak_ptr<AppModel> weak = weak_from_this();
  *look = [weak, store, self = std::weak_ptr<std::function<void()>>(look)] {
    auto model = weak.lock();
    if (!model) return;
    if (model->isStoreStarting(store, model->setup_.now())) {
      if (auto again = self.lock())
        model->after(std::chrono::seconds(1), [again] { (*again)(); });
      return;
    }
    // The queue is moved out and the watch ended before any action runs. An action such as a
    // repeated openStore() may queue behind the same store again, which would disturb a list still
    // being walked or find a watch that no longer looks.
    std::vector<std::function<void()>> queued;
    if (auto found = model->storeQueue.find(store); found != model->storeQueue.end()) {
      queued = std::move(found->second);
      model->storeQueue.erase(found);
    }
    model->storeWaiter.erase(store);
    // Clears the mark of a start that succeeded or ran out of time, so it is gone before the
    // queued actions look at the store.
    if (model->storesStarting->contains(store))
      model->storesStarting.modify([&](std::map<Store, Date>& starting) { starting.erase(store); });
    for (auto& action : queued) action();
  };
  // The closure lives only as long as a pending look holds it; the first look comes after
  // whatever queued the action behind the store.
  setup_.main->post([look] { (*look)(); });
}

}  // namespace ombrel
