#include "model/task_runner.h"

#include <utility>

#include "base/issue_code.h"
#include "base/log.h"
#include "base/paths.h"

namespace ombrel {

std::shared_ptr<MainQueue> detail::mainOf(const std::weak_ptr<AppModel>& weak) {
  auto model = weak.lock();
  return model ? model->setup().main : nullptr;
}

std::shared_ptr<TaskRunner> TaskRunner::make(const std::shared_ptr<AppModel>& model, Timer timer) {
  return std::make_shared<TaskRunner>(model, std::move(timer));
}

TaskRunner::TaskRunner(const std::shared_ptr<AppModel>& model, Timer timer)
    : model_(model), main_(model->setup().main), timer_(std::move(timer)) {}

TaskRunner::~TaskRunner() {
  for (auto& [key, record] : records_) record->stop.request_stop();
  for (Worker& worker : workers_) worker.thread.request_stop();
  for (Worker& worker : workers_)
    if (worker.thread.joinable()) worker.thread.join();
}

void TaskRunner::reapWorkers() {
  for (std::size_t i = 0; i < workers_.size();) {
    if (workers_[i].done->load()) {
      workers_[i].thread.join();
      workers_.erase(workers_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

std::optional<std::string> TaskRunner::runTask(const std::string& title,
                                               const ActivityItem::Scope& scope, Work work,
                                               Options options) {
  auto model = model_.lock();
  if (!model || model->isDemo) return std::nullopt;
  assertMain(*main_);
  const auto storeOf = model->storeLookup();
  if (!options.launch) {
    for (const auto& [gameID, progress] : *model->launches) {
      if (ActivityItem::Scope::game(gameID).overlaps(scope, storeOf)) {
        Log::info("model", "task.blocked", {{"task", title}, {"by", std::string("launch")}});
        return std::nullopt;
      }
    }
  }
  ++model->serial;
  std::string key;
  if (options.launch) {
    key = TaskCenter::launchKey(*options.launch);
    if (auto blocker = model->tasks->blocker(scope, storeOf)) {
      Log::info("model", "task.blocked", {{"task", title}, {"by", blocker->title}});
      return std::nullopt;
    }
    // One start of a game at a time.
    if (records_.contains(key)) {
      Log::info("model", "task.blocked", {{"task", title}, {"by", std::string("launch")}});
      return std::nullopt;
    }
  } else {
    key = scope.key() + "#" + std::to_string(model->serial);
    ActivityItem item{.id = key,
                      .scope = scope,
                      .title = title,
                      .detail = std::nullopt,
                      .fraction = std::nullopt,
                      .cancellable = options.cancellable,
                      .startedAt = model->setup().now(),
                      .action = std::nullopt,
                      .finished = false,
                      .kind = options.kind};
    TaskCenter::Start start;
    model->tasks.modify([&](TaskCenter& tasks) { start = tasks.start(item, storeOf); });
    if (!start.isStarted()) {
      Log::info("model", "task.blocked",
                {{"task", title}, {"by", start.blockedBy->title}, {"message", start.message}});
      return std::nullopt;
    }
  }

  auto record = std::make_shared<Record>();
  record->title = title;
  record->scope = scope;
  record->options = options;
  records_[key] = record;
  model->works[key] = record->stop;

  reapWorkers();
  Context context{.key = key,
                  .model = model_,
                  .stop = record->stop.get_token(),
                  .settings = model->settings(),
                  .progress = {},
                  .engineFolder = model->setup().engineFolder && model->setup().engineFolder()
                                      ? *model->setup().engineFolder()
                                      : Paths::dataRoot()};
  const Readiness::Engine engine = engineFacts ? engineFacts() : Readiness::Engine{};
  std::weak_ptr<TaskRunner> weakSelf = weak_from_this();
  std::shared_ptr<MainQueue> main = main_;
  const std::optional<std::string> launch = options.launch;
  context.progress = [weakSelf, main, key, launch](const std::optional<std::string>& detail,
                                                   std::optional<double> fraction) {
    main->post([weakSelf, key, launch, detail, fraction] {
      auto self = weakSelf.lock();
      if (!self || !self->records_.contains(key)) return;
      auto owner = self->model_.lock();
      if (!owner || launch) return;
      owner->tasks.modify([&](TaskCenter& tasks) { tasks.progress(key, fraction, detail); });
    });
  };
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::stop_source stop = record->stop;
  workers_.push_back(
      Worker{std::jthread([this, work = std::move(work), context = std::move(context), options,
                           engine, weakSelf, main, key, done, stop](std::stop_token) mutable {
               std::exception_ptr error;
               std::optional<End> end;
               try {
                 if (stop.stop_requested()) throw CancellationError();
                 prepare(context, options, engine);
                 end = work(context);
               } catch (...) {
                 error = std::current_exception();
               }
               main->post([weakSelf, key, error, end] {
                 if (auto self = weakSelf.lock()) self->finish(key, error, end);
               });
               done->store(true);
             }),
             done});
  return key;
}

std::optional<std::string> TaskRunner::runTask(const std::string& title,
                                               const ActivityItem::Scope& scope, Work work) {
  return runTask(title, scope, std::move(work), Options{});
}

void TaskRunner::prepare(Context& context, const Options& options,
                         const Readiness::Engine& engine) {
  if (options.readiness) {
    const std::shared_ptr<Readiness> check = readiness ? readiness : Readiness::shared();
    check->require(*options.readiness, engine, context.stop);
  }
  if (options.needsEngine && prepareEngine) context.engineFolder = sharedEngine(context.stop);
  if (context.stop.stop_requested()) throw CancellationError();
}

std::filesystem::path TaskRunner::sharedEngine(std::stop_token stop) {
  std::shared_future<std::filesystem::path> ready;
  std::optional<std::promise<std::filesystem::path>> mine;
  {
    std::scoped_lock guard(engineLock_);
    if (!engineReady_.valid()) {
      mine.emplace();
      engineReady_ = mine->get_future().share();
    }
    ready = engineReady_;
  }
  if (mine) {
    try {
      mine->set_value(prepareEngine(stop));
    } catch (...) {
      mine->set_exception(std::current_exception());
    }
    // Later tasks ask again; the preparation finds what is already unpacked.
    std::scoped_lock guard(engineLock_);
    engineReady_ = {};
  }
  while (ready.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    if (stop.stop_requested()) throw CancellationError();
  }
  return ready.get();
}

void TaskRunner::afterWork(const std::optional<std::string>& key, std::function<void()> then) {
  if (!key) return;
  auto record = records_.find(*key);
  if (record == records_.end()) return;
  record->second->whenWell.push_back(std::move(then));
}

void TaskRunner::awaitTask(const std::string& key, std::function<void()> then) {
  auto record = records_.find(key);
  if (record == records_.end()) {
    main_->post(std::move(then));
    return;
  }
  record->second->whenEnded.push_back(std::move(then));
}

bool TaskRunner::cancel(const std::string& key) {
  auto record = records_.find(key);
  if (record == records_.end()) return false;
  record->second->stop.request_stop();
  return true;
}

void TaskRunner::finish(const std::string& key, std::exception_ptr error, std::optional<End> end) {
  auto found = records_.find(key);
  if (found == records_.end()) return;
  std::shared_ptr<Record> record = found->second;
  records_.erase(found);
  auto model = model_.lock();
  if (!model) return;
  model->works.erase(key);
  const Date now = model->setup().now();
  const bool launch = record->options.launch.has_value();
  const bool well = !error;
  if (well) {
    if (!launch) {
      model->tasks.modify([&](TaskCenter& tasks) {
        tasks.finish(key, end ? end->title : std::nullopt, end ? end->action : std::nullopt, now);
      });
    }
  } else if (issue_code::isCancellation(error)) {
    if (!launch) model->tasks.modify([&](TaskCenter& tasks) { tasks.remove(key); });
  } else {
    const std::shared_ptr<Readiness> check = readiness ? readiness : Readiness::shared();
    const FailureDescription describe{
        .catalog = *model->ports().issues, .readiness = check.get(), .missingFiles = missingFiles};
    const Issue issue = describe.describe(error, record->options.context, record->options.log);
    model->tasks.modify([&](TaskCenter& tasks) {
      if (launch)
        tasks.post(issue);
      else
        tasks.fail(key, issue);
    });
    if (record->options.retry) retries[issue.id] = record->options.retry;
    Log::error("model", "task.failed",
               {{"task", key}, {"code", std::string(rawValue(issue.code))}});
  }
  // A retry whose issue is gone has nothing left to retry.
  for (auto retry = retries.begin(); retry != retries.end();) {
    const auto& issues = model->tasks->issues;
    const bool shown = std::any_of(issues.begin(), issues.end(),
                                   [&](const Issue& issue) { return issue.id == retry->first; });
    retry = shown ? std::next(retry) : retries.erase(retry);
  }
  model->checkStoreFiles(now);
  if (well && !record->whenWell.empty()) {
    finishedWell.insert(key);
    for (auto& then : record->whenWell) {
      main_->post([weakSelf = weak_from_this(), key, then = std::move(then)] {
        auto self = weakSelf.lock();
        if (!self || !self->finishedWell.contains(key)) return;
        then();
      });
    }
    // Dropped once the waiters ran, so the set never outgrows what waits on it.
    main_->post([weakSelf = weak_from_this(), key] {
      if (auto self = weakSelf.lock()) self->finishedWell.erase(key);
    });
  }
  for (auto& then : record->whenEnded) main_->post(std::move(then));
}

void TaskRunner::stopAllWork(std::chrono::milliseconds within, std::function<void(bool)> done) {
  for (auto& [key, record] : records_) record->stop.request_stop();
  poll(within, std::move(done));
}

void TaskRunner::poll(std::chrono::milliseconds left, std::function<void(bool)> done) {
  if (records_.empty()) {
    done(true);
    return;
  }
  if (left <= std::chrono::milliseconds::zero()) {
    done(false);
    return;
  }
  const auto step = std::min(pollEvery, left);
  timer_(step, [weakSelf = weak_from_this(), left, step, done = std::move(done)]() mutable {
    if (auto self = weakSelf.lock())
      self->poll(left - step, std::move(done));
    else
      done(true);
  });
}

}  // namespace ombrel
