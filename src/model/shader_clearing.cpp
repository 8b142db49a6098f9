// Clearing the shader caches of a store's bottle and its games.
#include "model/shader_clearing.h"

#include <condition_variable>
#include <mutex>

#include "base/error.h"
#include "graphics/shader_cache.h"
#include "model/app_model.h"
#include "model/task_runner.h"

namespace ombrel {

ShaderClearingServices ShaderClearingServices::live() {
  ShaderClearingServices services;
  services.clear = [](const BottleID& bottle, const std::vector<Game>& games) {
    ShaderCache::clear(bottle, games);
  };
  return services;
}

namespace {

bool storeBusy(const Processes::Snapshot& snapshot, Store store, const BottleID& bottle) {
  return snapshot.clients.contains(store) || snapshot.busyBottles.contains(bottle);
}

}  // namespace

void waitUntilWorkEnds(const std::weak_ptr<AppModel>& model, std::stop_token stop,
                       const std::string& key) {
  while (onMain(model, stop, [key](AppModel& self) { return self.works.contains(key); })) {
    std::mutex lock;
    std::condition_variable_any woken;
    std::unique_lock guard(lock);
    woken.wait_for(guard, stop, TaskRunner::pollEvery, [] { return false; });
    if (stop.stop_requested()) throw CancellationError();
  }
}

void AppModel::clearShaders(Store store, std::function<void()> done) {
  assertMain();
  if (isDemo) return;
  const BottleID bottle(store);
  IssueContext context;
  context.store = store;
  if (storeBusy(*running, store, bottle)) {
    const Issue issue =
        setup_.ports.issues->issue(IssueCode::quitBeforeShaders, std::nullopt, context);
    tasks.modify([&](TaskCenter& center) { center.post(issue); });
    return;
  }
  const std::vector<Game> games = library->games(bottle);
  std::optional<std::string> stoppedPrep;
  const std::set<std::filesystem::path> roots = dropShaderJobs(bottle);
  if (shaderPrep.get() && roots.contains(shaderPrep.get()->job.root)) {
    const std::string key = shaderPrep.get()->job.key();
    if (cancelShaderPrep(false)) stoppedPrep = key;
  }

  TaskRunner::Options options;
  options.context = context;
  const ShaderClearingServices services = shaderClearing;
  const GameLibrary captured = *library;
  const auto snapshot = setup_.snapshot;
  auto work = [=](TaskRunner::Context& task) -> std::optional<TaskEnd> {
    if (stoppedPrep) waitUntilWorkEnds(task.model, task.stop, *stoppedPrep);
    const auto again = [&] { return snapshot(captured); };
    const Processes::Snapshot settled =
        Processes::settledSnapshot(again(), bottle, services.settleWait, again, task.stop);
    if (storeBusy(settled, store, bottle))
      throw OmbrelError("Quit " + store::title(store) + " and its games first.",
                        IssueCode::quitBeforeShaders);
    services.clear(bottle, games);
    return TaskEnd{.title = store::title(store) + " shaders cleared", .action = std::nullopt};
  };
  const std::optional<std::string> key = runner().runTask(
      "Clearing " + store::title(store) + " shaders", ActivityItem::Scope::store(store), work, options);
  if (!key) return;
  std::weak_ptr<AppModel> weak = weak_from_this();
  runner().afterWork(key, [weak, done = std::move(done)] {
    if (weak.expired()) return;
    if (done) done();
    // The game pages kept open show the cache sizes that are gone now.
    if (auto model = weak.lock()) model->reloadGamePages();
  });
}

}  // namespace ombrel
