#include "model/game_exits.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>

#include "base/main_queue.h"
#include "launch/process_exit_watch.h"

namespace ombrel {

namespace {

// The condition variable only waits on the steady clock, which stops while the machine
// sleeps; waiting in slices of this length and checking the deadline on the clock after each
// ends a wait that ran out during a suspend within this much of the wake.
constexpr Clock::Duration waitSlice = std::chrono::seconds(1);

// The exit watch reports to a queue; this one keeps the reports for the waiting thread.
class WaitQueue final : public MainQueue {
 public:
  void post(std::function<void()> work) override {
    {
      std::scoped_lock guard(lock);
      work_.push_back(std::move(work));
    }
    posted.notify_all();
  }

  // The exit watch posts no timed work; were it to, the wait would run it at its next report.
  void postAfter(std::chrono::nanoseconds, std::stop_token stop,
                 std::function<void()> work) override {
    post([stop = std::move(stop), work = std::move(work)] {
      if (!stop.stop_requested()) work();
    });
  }

  // Runs what is queued; false when the time passed or a stop came first.
  bool waitAndRun(std::chrono::steady_clock::time_point deadline, const std::stop_token& stop) {
    std::deque<std::function<void()>> ready;
    {
      std::unique_lock guard(lock);
      if (!posted.wait_until(guard, stop, deadline, [this] { return !work_.empty(); }))
        return false;
      ready.swap(work_);
    }
    for (auto& work : ready) work();
    return true;
  }

  // Guards work_.
  std::mutex lock;
  std::condition_variable_any posted;

 private:
  std::deque<std::function<void()>> work_;
};

}  // namespace

struct GameExits::State {
  explicit State(Clock& waitClock) : clock(waitClock) {}
  Clock& clock;
  std::shared_ptr<WaitQueue> queue = std::make_shared<WaitQueue>();
  // Guards exited.
  std::mutex lock;
  bool exited = false;
  bool woken = false;
  std::unique_ptr<ProcessExitWatch> watch;
};

GameExits::GameExits(Clock& clock) : state_(std::make_shared<State>(clock)) {
  std::weak_ptr<State> weak = state_;
  state_->watch = std::make_unique<ProcessExitWatch>(state_->queue, [weak](pid_t) {
    if (auto state = weak.lock()) {
      std::scoped_lock guard(state->lock);
      state->exited = true;
    }
  });
}

GameExits::~GameExits() = default;

void GameExits::watch(const std::vector<pid_t>& pids) {
  std::set<pid_t> keep;
  for (pid_t pid : pids)
    if (pid > 1) keep.insert(pid);
  {
    std::scoped_lock guard(state_->lock);
    state_->woken = false;
  }
  state_->watch->stopWatching(keep);
  state_->watch->watch(keep);
}

void GameExits::wake() {
  {
    std::scoped_lock guard(state_->lock);
    state_->woken = true;
  }
  state_->queue->post([] {});
}

bool GameExits::wait(std::chrono::milliseconds timeout, std::stop_token stop) {
  const Clock::Duration deadline = state_->clock.now() + timeout;
  while (true) {
    {
      std::scoped_lock guard(state_->lock);
      if (state_->exited || state_->woken) {
        state_->exited = false;
        state_->woken = false;
        return true;
      }
    }
    const Clock::Duration left = deadline - state_->clock.now();
    if (left <= Clock::Duration::zero()) return false;
    const auto slice = std::chrono::steady_clock::now() + std::min(left, waitSlice);
    if (!state_->queue->waitAndRun(slice, stop) && stop.stop_requested()) return false;
  }
}

}  // namespace ombrel
