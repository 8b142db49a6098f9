/*
 * Runs the model's long work on worker threads and brings each outcome back to the main thread.
 * runTask refuses work that collides with running work, otherwise it files a record under a key,
 * starts a worker and returns the key. The worker runs prepare and then the work itself, and posts
 * finish to the main queue. There the record goes away, the activity, issue or launch is settled,
 * and the callbacks left by afterWork and awaitTask are posted. The records belong to the main
 * thread, while the shared engine future is what workers contend for, under engineLock_. Stops
 * travel through each record's stop source, so a stopped task still ends through finish.
 */
#include "model/task_runner.h"

#include <utility>

#include "base/issue_code.h"
#include "base/log.h"
#include "base/paths.h"
#include "core/localizer.h"
#include "core/paths.h"
#include "engine/engine_health.h"
#include "engine/engine_install.h"
#include "engine/engine_release.h"
#include "engine/feed_state.h"
#include "engine/runtime_memo.h"
#include "launch/timeline.h"
#include "platform/disk_space.h"

namespace ombrel {

// Holds the model only long enough to read its queue. A null answer means the model is gone, which
// onMain turns into a cancellation.
std::shared_ptr<MainQueue> detail::mainOf(const std::weak_ptr<AppModel>& weak) {
  auto model = weak.lock();
  return model ? model->setup().main : nullptr;
}

// The runner has to live in a shared_ptr: the posts back from workers and timers reach it through
// weak_from_this, which would be empty for a runner built any other way, and finish would then
// never run.
std::shared_ptr<TaskRunner> TaskRunner::make(const std::shared_ptr<AppModel>& model, Timer timer) {
  return std::make_shared<TaskRunner>(model, std::move(timer));
}

// Keeps the model weakly, so the runner doesn't prolong its life, but holds the main queue itself,
// so workers can still post once the model is gone. The hooks set here are defaults that a caller
// may replace. prepareEngine stays empty, which makes sharedEngine use the folder in use and then
// installEngine.
TaskRunner::TaskRunner(const std::shared_ptr<AppModel>& model, Timer timer)
    : model_(model), main_(model->setup().main), timer_(std::move(timer)) {
  recordEngineFailure = [](const std::string& gameID, std::optional<IssueCode> code,
                           const Date& now) {
    return EngineHealthTracker::recordFailure(gameID, code, now, *FeedState::shared(),
                                              DiskSpace(), Paths::dataRoot());
  };
  rememberEngine = [](const std::string& gameID, const std::filesystem::path& engine) {
    EngineHealthTracker::remember(gameID, engine);
  };
  engineInUse_ = model->setup().engineFolder;
  // Captures a copy of the folder lookup instead of the runner. With no lookup set, or one that
  // answers no folder, the engine counts as not unpacked.
  engineFacts = [inUse = engineInUse_] {
    Readiness::Engine facts = chosenEngineFacts();
    facts.unpacked = inUse && inUse().has_value();
    return facts;
  };
  installEngine = liveInstall;
}

// With no release chosen, the facts keep their default values.
Readiness::Engine TaskRunner::chosenEngineFacts() {
  Readiness::Engine facts;
  if (const std::optional<EngineRelease> release = EngineRelease::chosen()) {
    facts.minimumMacOS = release->minimumMacOS;
    facts.installedBytes = release->installedBytes;
  }
  return facts;
}

// Runs on a worker. A stop leaves as a cancellation, and another failure is hidden only when an
// earlier engine can stand in, which fellBack tells the caller so that unpackEngine can post an
// issue about it.
TaskRunner::InstalledEngine TaskRunner::liveInstall(const ProgressCallback& progress,
                                                    std::stop_token stop) {
  try {
    EngineInstall::installFromApp(false, progress, stop);
    if (std::optional<std::filesystem::path> folder = RuntimeMemo::shared()->engineFolder())
      return {.folder = *folder, .fellBack = false};
    throw EngineRelease::missingArchiveText();
  } catch (const std::exception& failure) {
    if (issue_code::isCancellation(std::current_exception())) throw;
    // A failure after the stop was asked ends as the stop, with no engine standing in.
    if (stop.stop_requested()) throw CancellationError();
    const std::optional<std::string> fallback = EngineRelease::previousAvailable();
    const std::optional<std::filesystem::path> folder =
        fallback ? Paths::runtime(*fallback) : std::nullopt;
    // Rethrows the install's own error, so the task reports why the install failed and not that a
    // fallback was lacking. Past this line fallback has a value too, since folder was only looked
    // up from it.
    if (!folder) throw;
    Log::error("model", "engine.install-failed",
               {{"error", std::string(failure.what())}, {"fallback", *fallback}});
    return {.folder = *folder, .fellBack = true};
  }
}

// Asks for all the stops before the first join, so the workers wind down side by side instead of
// one after another.
TaskRunner::~TaskRunner() {
  for (auto& [key, record] : records_) record->stop.request_stop();
  for (Worker& worker : workers_) worker.thread.request_stop();
  for (Worker& worker : workers_) {
    if (!worker.thread.joinable()) continue;
    // A worker whose work held the last hold on the runner's owner ends it on its own thread;
    // it can't wait for itself, and it is finishing anyway.
    if (worker.thread.get_id() == std::this_thread::get_id())
      worker.thread.detach();
    else
      worker.thread.join();
  }
}

// Joins only workers whose done flag is set. The flag is the worker's last statement, so the join
// waits for no more than the thread's exit. The index stays put after an erase because the next
// worker slides into its place: with finished, finished, running, index 0 is erased twice and the
// loop ends after index 1.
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

// Must be called on the main thread. It returns no key when the work is refused, and in that case
// no record, works entry or worker exists. Launches and other tasks are checked by different
// routes because a launch is never entered among the activities here.
std::optional<std::string> TaskRunner::runTask(const std::string& title,
                                               const ActivityItem::Scope& scope, Work work,
                                               Options options) {
  auto model = model_.lock();
  if (!model || model->isDemo) return std::nullopt;
  assertMain(*main_);
  const auto storeOf = model->storeLookup();
  // The activity check in TaskCenter::start can't see a running launch, so other work is compared
  // with the launches here first.
  if (!options.launch) {
    for (const auto& [gameID, progress] : *model->launches) {
      if (ActivityItem::Scope::game(gameID).overlaps(scope, storeOf)) {
        Log::info("model", "task.blocked", {{"task", title}, {"by", std::string("launch")}});
        return std::nullopt;
      }
    }
  }
  // The serial makes the keys of ordinary tasks unique: the same scope run twice might get keys
  // ending in "#7" and "#8". A launch's key holds only the game's id, so a second start of that
  // game finds the first one's record.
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
    // The check for overlap and the listing of the activity are one call, so a started result
    // means the item now holds its scope.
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
  // The record must be in place before the worker starts, since progress and finish both ignore a
  // key that has no record.
  records_[key] = record;
  model->works[key] = record->stop;

  reapWorkers();
  // Gathered on the main thread, so the work gets its own copy of the settings as they were at the
  // start. The data root stands for "no engine" here, and prepare tests for exactly that value.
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
  // Callable from the worker, as it only posts. The record is looked up when the post runs, so
  // progress that arrives after the task has ended is dropped.
  context.progress = [weakSelf, main, key, launch](const std::optional<std::string>& detail,
                                                   std::optional<double> fraction) {
    main->post([weakSelf, key, launch, detail, fraction] {
      auto self = weakSelf.lock();
      if (!self || !self->records_.contains(key)) return;
      auto owner = self->model_.lock();
      if (!owner) return;
      // A launch shows its progress in the game's launch record, not as an activity.
      if (launch)
        owner->showLaunchStep(*launch, detail, fraction);
      else
        owner->tasks.modify([&](TaskCenter& tasks) { tasks.progress(key, fraction, detail); });
    });
  };
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::stop_source stop = record->stop;
  std::function<Date()> clock = model->setup().now;
  // The work listens to the record's stop source, the one cancel uses, and not to the thread's own
  // token. Whatever prepare or the work throws is caught and carried to finish, because an
  // exception that left the thread's function would terminate the process.
  workers_.push_back(
      Worker{std::jthread([this, work = std::move(work), context = std::move(context), options,
                           engine, weakSelf, main, key, done, stop,
                           clock](std::stop_token) mutable {
               std::exception_ptr error;
               std::optional<End> end;
               try {
                 // A task stopped before its thread got going ends as cancelled without a
                 // readiness check or an unpack.
                 if (stop.stop_requested()) throw CancellationError();
                 prepare(context, options, engine);
                 end = work(context);
               } catch (...) {
                 error = std::current_exception();
               }
               // The engine's health record is a file: counted here, off the main thread.
               bool rolledBack = false;
               // Counts only real failures of a launch; a cancelled start says nothing about the
               // engine. If the count itself fails, that is logged and rolledBack stays false, so
               // the player still sees the launch's own error.
               if (options.launch && error && !issue_code::isCancellation(error) &&
                   recordEngineFailure) {
                 try {
                   rolledBack = recordEngineFailure(*options.launch,
                                                    issue_code::fromError(error), clock());
                 } catch (const std::exception& failure) {
                   Log::error("model", "engine.health-failed",
                              {{"error", std::string(failure.what())}});
                 }
               }
               main->post([weakSelf, key, error, end, rolledBack] {
                 if (auto self = weakSelf.lock()) self->finish(key, error, end, rolledBack);
               });
               // Set after the ending is posted, so nothing is left to do when reapWorkers joins.
               // If finish runs before the flag is set, the worker simply stays listed until a
               // later task starts or the runner is destroyed.
               done->store(true);
             }),
             done});
  return key;
}

std::optional<std::string> TaskRunner::runTask(const std::string& title,
                                               const ActivityItem::Scope& scope, Work work) {
  return runTask(title, scope, std::move(work), Options{});
}

// The order matters: readiness comes before the engine, so a blocked task doesn't unpack anything,
// and the stop is checked again before the engine is noted for the game, so a start cancelled
// during the unpack leaves no such note.
void TaskRunner::prepare(Context& context, const Options& options,
                         const Readiness::Engine& engine) {
  if (options.readiness) {
    const std::shared_ptr<Readiness> check = readiness ? readiness : Readiness::shared();
    check->require(*options.readiness, engine, context.stop);
  }
  if (options.timeline) options.timeline->record(Timeline::Step::readiness);
  if (options.needsEngine && (prepareEngine || installEngine))
    context.engineFolder = sharedEngine(context, options);
  if (context.stop.stop_requested()) throw CancellationError();
  // A launch's play time and failures count for the engine it runs on; the data root is none.
  if (options.launch && rememberEngine && context.engineFolder != Paths::dataRoot())
    rememberEngine(*options.launch, context.engineFolder);

}

// Lets tasks that need the engine at the same moment share one unpack. The first to find
// engineReady_ empty installs a future there and does the unpack; the others copy that future and
// wait on it. The loop exists for those waiters: when the shared unpack fails, they start over,
// and one of them becomes the next to try.
std::filesystem::path TaskRunner::sharedEngine(Context& context, const Options& options) {
  const std::stop_token stop = context.stop;
  bool waited = false;
  while (true) {
    // The seam a caller set decides on its own whether an unpack is needed.
    if (!prepareEngine && engineInUse_) {
      if (std::optional<std::filesystem::path> folder = engineInUse_()) return *folder;
    }
    std::shared_future<std::filesystem::path> ready;
    std::optional<std::promise<std::filesystem::path>> mine;
    {
      // The lock covers only the choice of who unpacks, not the unpack itself, so waiters can take
      // their copy of the future and go on answering stops.
      std::scoped_lock guard(engineLock_);
      if (!engineReady_.valid()) {
        mine.emplace();
        engineReady_ = mine->get_future().share();
      }
      ready = engineReady_;
    }
    if (mine) {
      try {
        mine->set_value(prepareEngine ? prepareEngine(stop) : unpackEngine(context, options));
      } catch (...) {
        // The failure has to be stored in the promise, or the waiters would not learn of it. The
        // get below then throws it for this task as well.
        mine->set_exception(std::current_exception());
      }
      // Later tasks ask again; the preparation finds what is already unpacked.
      std::scoped_lock guard(engineLock_);
      engineReady_ = {};
      return ready.get();
    }
    // Shown once per task, even when a failed unpack sends it round the loop again.
    if (!waited && context.progress)
      context.progress(localized(EngineInstall::unpackingText, "An engine's preparation step"),
                       std::nullopt);
    waited = true;
    // A shared future can't be woken by a stop token, so the wait goes in slices of 50 ms and a
    // stop is noticed after about one slice.
    while (ready.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
      if (stop.stop_requested()) throw CancellationError();
    }
    // An unpack that failed leaves this task to try its own.
    try {
      return ready.get();
    } catch (...) {
      // A failure from a caller's prepareEngine is passed on to the waiters. With the runner's own
      // unpack it is swallowed, which also keeps the first task's cancellation from cancelling the
      // tasks that waited on it.
      if (prepareEngine) throw;
    }
  }
}

// Runs only on the worker that won the unpack in sharedEngine, so the install step lands in that
// task's timeline alone. If installEngine throws, nothing is posted from here and the error
// reaches finish instead.
std::filesystem::path TaskRunner::unpackEngine(Context& context, const Options& options) {
  if (options.timeline) options.timeline->record(Timeline::Step::engineInstall);
  const Progress progress = context.progress;
  const ProgressCallback report = [progress](const std::string& text,
                                             std::optional<double> fraction) {
    if (progress) progress(text, fraction);
  };
  const InstalledEngine installed = installEngine(report, context.stop);
  std::shared_ptr<MainQueue> main = main_;
  std::weak_ptr<AppModel> weak = model_;
  const bool fellBack = installed.fellBack;
  // The issue and the refreshed engine details change the model, so they are posted to the main
  // thread. The worker doesn't wait for them and goes on with the folder.
  main->post([weak, fellBack] {
    auto model = weak.lock();
    if (!model) return;
    if (fellBack) {
      const Issue issue =
          model->ports().issues->issue(IssueCode::engineUpdateFailed, std::nullopt, {});
      model->tasks.modify([&](TaskCenter& tasks) { tasks.post(issue); });
    }
    model->refreshEngineInfo();
  });
  return installed.folder;
}

// Takes runTask's result as it is: no key means the task was refused, and the callback is dropped.
// Called on the main thread right after runTask, it can't miss the ending, since finish has to
// wait for its own turn on that thread.
void TaskRunner::afterWork(const std::optional<std::string>& key, std::function<void()> then) {
  if (!key) return;
  auto record = records_.find(*key);
  if (record == records_.end()) return;
  record->second->whenWell.push_back(std::move(then));
}

// For a key with no record the callback is still posted and not called inline, so a caller can
// rely on its own code finishing first.
void TaskRunner::awaitTask(const std::string& key, std::function<void()> then) {
  auto record = records_.find(key);
  if (record == records_.end()) {
    main_->post(std::move(then));
    return;
  }
  record->second->whenEnded.push_back(std::move(then));
}

// True means that a running task was asked to stop, not that it has ended. Its record stays, and a
// launch's key stays taken, until finish runs.
bool TaskRunner::cancel(const std::string& key) {
  auto record = records_.find(key);
  if (record == records_.end()) return false;
  record->second->stop.request_stop();
  return true;
}

void TaskRunner::cancelAll() {
  for (auto& [key, record] : records_) record->stop.request_stop();
}

// Runs on the main thread, posted by the worker. The record is erased first, so isRunning already
// answers false for whatever the rest of this sets off, and a key without a record makes the call
// do nothing.
void TaskRunner::finish(const std::string& key, std::exception_ptr error, std::optional<End> end,
                        bool engineRolledBack) {
  auto found = records_.find(key);
  if (found == records_.end()) return;
  // This copy keeps the record alive after the erase; the options, the scope and the waiting
  // callbacks are read from it below.
  std::shared_ptr<Record> record = found->second;
  records_.erase(found);
  auto model = model_.lock();
  if (!model) return;
  model->works.erase(key);
  const Date now = model->setup().now();
  const Options& options = record->options;
  const bool launch = options.launch.has_value();
  const bool well = !error;
  const bool cancelled = !well && issue_code::isCancellation(error);
  // A start that never showed is the play flow's to end; one whose game needs DirectX 12
  // is ended here, since no later start would show either.
  const bool didntStart = !well && !options.context.needsDirectX12 &&
                          issue_code::fromError(error) == IssueCode::gameDidntStart;
  // Told of each launch ending, good ones included, where the error is null.
  if (launch) model->launchEnded(*options.launch, error, didntStart);
  if (well) {
    // Work can end without throwing and still hand back an issue. Its activity is then shown as
    // failed, yet the task counts as ended well, so the afterWork callbacks run.
    if (!launch && end && end->issue) {
      model->tasks.modify([&](TaskCenter& tasks) { tasks.fail(key, *end->issue); });
    } else if (!launch) {
      model->tasks.modify([&](TaskCenter& tasks) {
        tasks.finish(key, end ? end->title : std::nullopt, end ? end->action : std::nullopt, now);
      });
    }
  } else if (cancelled) {
    // A cancelled task leaves neither an issue nor a retry; its activity just disappears.
    if (!launch) model->tasks.modify([&](TaskCenter& tasks) { tasks.remove(key); });
    if (options.timeline) options.timeline->end(Timeline::Outcome::cancelled);
  } else {
    // A game's task names its game, whatever the work put in its context.
    const std::string* game = record->scope.gameID();
    const IssueContext named = game ? model->namingGame(*game, options.context) : options.context;
    // Picks one issue to show. An engine rolled back because of this launch comes before the
    // launch's own error; otherwise the failure description is asked, with the runner's
    // missingFiles hook or, when none is set, the model's own lookup of Windows files.
    const Issue issue = [&] {
      if (launch && engineRolledBack)
        return model->ports().issues->issue(IssueCode::engineRolledBack, std::nullopt, {});
      const std::shared_ptr<Readiness> check = readiness ? readiness : Readiness::shared();
      FailureDescription::MissingFiles windowsFiles = missingFiles;
      if (!windowsFiles) {
        windowsFiles = [&model](const std::exception_ptr& failure, const IssueContext& context,
                                const std::optional<std::string>& log) {
          return model->windowsIssue(failure, context, log);
        };
      }
      const FailureDescription describe{.catalog = *model->ports().issues,
                                        .readiness = check.get(),
                                        .missingFiles = windowsFiles};
      // Cancellations were told apart above. The catalogue words the unexpected issue only
      // when nothing else describes the failure.
      if (std::optional<Issue> described = describe.describe(error, named, options.log))
        return *described;
      return model->ports().issues->issue(IssueCode::unexpected, std::nullopt, named);
    }();
    // A launch has no activity to mark as failed, so its issue is posted by itself.
    model->tasks.modify([&](TaskCenter& tasks) {
      if (launch)
        tasks.post(issue);
      else
        tasks.fail(key, issue);
    });
    if (options.retry) retries[issue.id] = options.retry;
    if (issue.code == IssueCode::rosettaMissing) afterRosetta = options.retry;
    // The timeline stays open when didntStart is true, as the play flow ends it. The didntStart
    // outcome below is therefore reached only for a game that needs DirectX 12: there the code is
    // gameDidntStart but the flag is false.
    if (options.timeline && !didntStart) {
      options.timeline->end(issue.code == IssueCode::gameDidntStart
                                ? Timeline::Outcome::didntStart
                                : Timeline::Outcome::failed,
                            issue.code);
    }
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
    // Each callback checks that the key is still in the set when its turn comes, so taking the key
    // out early drops the callbacks that haven't run yet.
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

// Returns after the first check without waiting for the tasks. With none running, done is called
// before this returns.
void TaskRunner::stopAllWork(std::chrono::milliseconds within, std::function<void(bool)> done) {
  cancelAll();
  auto model = model_.lock();
  const auto now = model ? model->setup().continuousNow() : ContinuousClock::now();
  poll(within, now + within, std::move(done));
}

// Looks for running tasks before it looks at the time, so a task that ends just before the last
// check still counts as ended. With 250 ms allowed, the steps are 100, 100 and 50 ms, and the
// check at 0 answers false if a task still runs.
void TaskRunner::poll(std::chrono::milliseconds left, ContinuousClock::time_point deadline,
                      std::function<void(bool)> done) {
  if (records_.empty()) {
    done(true);
    return;
  }
  auto model = model_.lock();
  // Steps counted and the clock both bound the wait: a timer that fires late ends no later.
  const bool pastDeadline = model && model->setup().continuousNow() >= deadline;
  if (left <= std::chrono::milliseconds::zero() || pastDeadline) {
    done(false);
    return;
  }
  const auto step = std::min(pollEvery, left);
  timer_(step, [weakSelf = weak_from_this(), left, step, deadline,
                done = std::move(done)]() mutable {
    // A runner that is gone has no tasks left to wait for, so the caller hears true and isn't left
    // without an answer.
    if (auto self = weakSelf.lock())
      self->poll(left - step, deadline, std::move(done));
    else
      done(true);
  });
}

}  // namespace ombrel
