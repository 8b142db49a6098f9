#include "app/start_watch.h"

#include <unistd.h>

#include <algorithm>

#include "base/log.h"
#include "launch/instance_lock.h"

namespace ombrel {

namespace {

// The process's watch; never destroyed, as the exit it bounds may run past main.
std::atomic<StartWatch*> processWatch{nullptr};

}  // namespace

StartWatch::StartWatch(Setup setup)
    : setup_(std::move(setup)), deadline_(std::chrono::steady_clock::now() + setup_.bound) {
  try {
    thread_ = std::thread([this] { watch(); });
  } catch (const std::system_error&) {
    // No thread to spare: the start goes on unwatched.
  }
}

StartWatch::~StartWatch() {
  settle();
  if (thread_.joinable()) thread_.join();
}

void StartWatch::reach(const char* stage) noexcept { stage_.store(stage); }

void StartWatch::settle() noexcept {
  const std::scoped_lock hold(lock_);
  done_ = true;
  changed_.notify_all();
}

void StartWatch::ending(int status) noexcept {
  status_.store(status);
  reach("the end after the hand-over");
}

void StartWatch::waiting(std::chrono::milliseconds most) noexcept {
  const std::scoped_lock hold(lock_);
  deadline_ = std::max(deadline_, std::chrono::steady_clock::now() + most + setup_.bound);
  changed_.notify_all();
}

void StartWatch::watch() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point began = Clock::now();
  {
    std::unique_lock hold(lock_);
    for (;;) {
      if (done_) return;
      const Clock::time_point deadline = deadline_;
      if (Clock::now() >= deadline) break;
      if (setup_.sleeps) setup_.sleeps(deadline);
      changed_.wait_until(hold, deadline);
    }
  }
  const std::optional<int> status =
      verdict(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began));
  if (!status) return;
  if (setup_.end) {
    setup_.end(*status);
  } else {
    ::_exit(*status);
  }
}

std::optional<int> StartWatch::verdict(std::chrono::milliseconds waited) {
  // The hand-over was made; what holds the exit is the process's own teardown.
  if (const int status = status_.load(); status >= 0) return status;
  // The first copy, slow to start: it shows its window in its own time.
  if (!setup_.anotherCopyRuns || !setup_.anotherCopyRuns()) return std::nullopt;
  {
    // Settled while the lock was looked at.
    const std::scoped_lock hold(lock_);
    if (done_) return std::nullopt;
  }
  Log::error("instance", "start.stalled",
             {{"stage", stage_.load()},
              {"waitedMs", static_cast<std::int64_t>(waited.count())},
              {"reason", "another copy holds the data folder, and nothing was handed over to it"}});
  return 1;
}

void StartWatch::begin() {
  if (processWatch.load()) return;
  // Named now, on the main thread: the start changes the environment as it goes.
  processWatch.store(new StartWatch({
      .bound = bound,
      .anotherCopyRuns =
          [lock = InstanceLock::defaultURL()] { return InstanceLock::isHeldByAnotherCopy(lock); },
      .end = {},
      .sleeps = {},
  }));
}

void StartWatch::reached(const char* stage) noexcept {
  if (StartWatch* watch = processWatch.load()) watch->reach(stage);
}

void StartWatch::settled() noexcept {
  if (StartWatch* watch = processWatch.load()) watch->settle();
}

void StartWatch::endingWith(int status) noexcept {
  if (StartWatch* watch = processWatch.load()) watch->ending(status);
}

void StartWatch::waitingFor(std::chrono::milliseconds most) noexcept {
  if (StartWatch* watch = processWatch.load()) watch->waiting(most);
}

}  // namespace ombrel
