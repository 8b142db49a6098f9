// The one runtime for the model's long work. A task's record (its stop source, its outcome
// and what waits on it) is made on the main thread before its worker starts; the worker
// reaches the model only through onMain, and the task's ending is posted back to the main
// thread, which never waits on a worker.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "base/progress.h"
#include "model/app_model.h"
#include "model/failure_description.h"
#include "model/ports/issue_catalog.h"

namespace ombrel {

// Runs `fn` with the model on the main thread and hands back what it returns. Throws the
// cancellation error when the model is gone or a stop was asked before `fn` began; once the
// waiter has given up, `fn` is dropped instead of run. `fn` must own what it uses: capture by
// value, never `[&]`.
template <class Fn>
auto onMain(const std::weak_ptr<AppModel>& weak, std::stop_token stop, Fn fn)
    -> decltype(fn(std::declval<AppModel&>()));

class TaskRunner : public std::enable_shared_from_this<TaskRunner> {
 public:
  using End = AppModel::TaskEnd;
  // Calls `fire` on the main thread once `delay` has passed.
  using Timer = std::function<void(std::chrono::milliseconds delay, std::function<void()> fire)>;
  using Progress =
      std::function<void(const std::optional<std::string>& detail, std::optional<double> fraction)>;

  struct Context {
    std::string key;
    std::weak_ptr<AppModel> model;
    std::stop_token stop;
    Preferences settings;
    Progress progress;
    // The engine prepared for the work, else the engine in use, else the data root.
    std::filesystem::path engineFolder;
  };
  using Work = std::function<std::optional<End>(Context&)>;

  struct Options {
    ActivityItem::Kind kind = ActivityItem::Kind::other;
    bool cancellable = false;
    IssueContext context{};
    std::optional<std::string> log;
    // Present for the start of a game.
    std::optional<std::string> launch;
    std::function<void()> retry;
    // Checked before any work; a blocker ends the task with its issue.
    std::optional<Readiness::Action> readiness;
    // The work needs an unpacked engine, prepared first.
    bool needsEngine = false;
    // The launch's record: its readiness step and, unless the play flow ends it, its outcome.
    std::shared_ptr<Timeline> timeline;
  };

  static std::shared_ptr<TaskRunner> make(const std::shared_ptr<AppModel>& model, Timer timer);
  TaskRunner(const std::shared_ptr<AppModel>& model, Timer timer);
  ~TaskRunner();
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;

  // The task's key, or none when the model is a demo or the work would collide with work
  // already running ("task.blocked").
  std::optional<std::string> runTask(const std::string& title, const ActivityItem::Scope& scope,
                                     Work work, Options options);
  std::optional<std::string> runTask(const std::string& title, const ActivityItem::Scope& scope,
                                     Work work);
  // Runs `then` on the main thread after the task under `key` ended well; dropped otherwise.
  void afterWork(const std::optional<std::string>& key, std::function<void()> then);
  // Runs `then` on the main thread after the task under `key` ended, however it ended.
  void awaitTask(const std::string& key, std::function<void()> then);
  // Asks the task under `key` to stop.
  bool cancel(const std::string& key);
  // Asks every task to stop.
  void cancelAll();
  // Asks every task to stop and polls every 100 ms until none runs; `done` hears true when
  // all ended, false once `within` passed first.
  void stopAllWork(std::chrono::milliseconds within, std::function<void(bool)> done);

  bool isRunning(const std::string& key) const { return records_.contains(key); }
  std::size_t runningCount() const { return records_.size(); }

  // Keys of tasks that ended well while something waited on them, until it ran.
  std::set<std::string> finishedWell;
  // The retry of a failed task under the id of its issue.
  std::map<std::string, std::function<void()>> retries;
  // The retry of the last task that failed for want of Rosetta.
  std::function<void()> afterRosetta;

  // The readiness in force; Readiness::shared() when none is set.
  std::shared_ptr<Readiness> readiness;
  // The engine facts the readiness check weighs, taken when a task starts: by default those
  // of the release engine choice picks, unpacked when the model names an engine folder.
  std::function<Readiness::Engine()> engineFacts;
  // Unpacks the engine when it isn't yet and answers its folder, in place of the runner's own
  // preparation (the engine in use, else installEngine). Tasks that need it at the same time
  // share one preparation.
  std::function<std::filesystem::path(std::stop_token)> prepareEngine;

  struct InstalledEngine {
    std::filesystem::path folder;
    // The install failed and an older installed engine stands in.
    bool fellBack = false;
  };
  using InstallEngine =
      std::function<InstalledEngine(const ProgressCallback& progress, std::stop_token stop)>;
  // Installs the engine the app carries; liveInstall by default.
  InstallEngine installEngine;
  // Installs the chosen release from the app's archive and answers the engine folder in use
  // (engineMissing when none is there after all). A failure other than a stop falls back to
  // an installed engine that can stand in, logged as "engine.install-failed", and is thrown
  // when there is none.
  static InstalledEngine liveInstall(const ProgressCallback& progress, std::stop_token stop);
  // The facts of the release engine choice picks; `unpacked` is left false.
  static Readiness::Engine chosenEngineFacts();

  // Counts a failed launch against the engine the game was started with (called off the main
  // thread); true when this failure marked that engine as failing here.
  std::function<bool(const std::string& gameID, std::optional<IssueCode> code, const Date& now)>
      recordEngineFailure;
  // Notes the engine a launch runs on, so its play time and failures count for it.
  std::function<void(const std::string& gameID, const std::filesystem::path& engine)>
      rememberEngine;

  // Names a game's missing Windows files from a failed launch; none until that evidence exists.
  FailureDescription::MissingFiles missingFiles;

  static constexpr std::chrono::milliseconds pollEvery{100};

 private:
  struct Record {
    std::string title;
    ActivityItem::Scope scope;
    Options options;
    std::stop_source stop;
    std::vector<std::function<void()>> whenWell;
    std::vector<std::function<void()>> whenEnded;
  };
  struct Worker {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void finish(const std::string& key, std::exception_ptr error, std::optional<End> end,
              bool engineRolledBack);
  void poll(std::chrono::milliseconds left, ContinuousClock::time_point deadline,
            std::function<void(bool)> done);
  void reapWorkers();
  // On the worker: the readiness check and the engine, before the work.
  void prepare(Context& context, const Options& options, const Readiness::Engine& engine);
  std::filesystem::path sharedEngine(Context& context, const Options& options);
  // The unpack of the preparation's first task: its timeline step, the install and, after a
  // fall-back, the issue that says so.
  std::filesystem::path unpackEngine(Context& context, const Options& options);

  std::weak_ptr<AppModel> model_;
  std::shared_ptr<MainQueue> main_;
  Timer timer_;
  std::map<std::string, std::shared_ptr<Record>> records_;
  std::vector<Worker> workers_;
  // Guards engineReady_, which workers share.
  std::mutex engineLock_;
  std::shared_future<std::filesystem::path> engineReady_;
  // The model's engine folder in use, read again on the workers.
  std::function<std::optional<std::filesystem::path>()> engineInUse_;
};

namespace detail {
// A main-thread answer awaited by one worker. The hop runs only while its waiter still
// waits; a waiter that gives up first leaves it nothing to do.
struct MainWait {
  enum class State { waiting, running, done, abandoned };
  std::mutex lock;
  std::condition_variable_any ready;
  State state = State::waiting;
  std::exception_ptr error;
};
std::shared_ptr<MainQueue> mainOf(const std::weak_ptr<AppModel>& weak);
}  // namespace detail

template <class Fn>
auto onMain(const std::weak_ptr<AppModel>& weak, std::stop_token stop, Fn fn)
    -> decltype(fn(std::declval<AppModel&>())) {
  using Result = decltype(fn(std::declval<AppModel&>()));
  using State = detail::MainWait::State;
  if (stop.stop_requested()) throw CancellationError();
  std::shared_ptr<MainQueue> main = detail::mainOf(weak);
  if (!main) throw CancellationError();
  auto wait = std::make_shared<detail::MainWait>();
  auto result =
      std::make_shared<std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>>>();
  main->post([weak, wait, result, fn = std::move(fn)]() mutable {
    {
      std::scoped_lock guard(wait->lock);
      if (wait->state == State::abandoned) return;
      wait->state = State::running;
    }
    std::exception_ptr error;
    try {
      auto model = weak.lock();
      if (!model) throw CancellationError();
      if constexpr (std::is_void_v<Result>) {
        fn(*model);
        *result = true;
      } else {
        *result = fn(*model);
      }
    } catch (...) {
      error = std::current_exception();
    }
    std::scoped_lock guard(wait->lock);
    wait->state = State::done;
    wait->error = error;
    wait->ready.notify_all();
  });
  std::unique_lock guard(wait->lock);
  if (!wait->ready.wait(guard, stop, [&] { return wait->state == State::done; })) {
    if (wait->state == State::waiting) {
      wait->state = State::abandoned;
      throw CancellationError();
    }
    // Already under way on the main thread: its effect happens, so its answer is handed back.
    wait->ready.wait(guard, [&] { return wait->state == State::done; });
  }
  if (wait->error) std::rethrow_exception(wait->error);
  if constexpr (!std::is_void_v<Result>) return std::move(**result);
}

}  // namespace ombrel
