#include "model/game_exits.h"

#include <set>
#include <stop_token>
#include <utility>

#include "launch/process_exit_watch.h"

namespace ombrel {

// Lives on the main thread: the exit watch reports there and the timer fires there.
struct GameExits::State {
  std::shared_ptr<MainQueue> main;
  std::unique_ptr<ProcessExitWatch> watch;
  bool exited = false;
  bool woken = false;
  std::function<void()> pending;
  // Stops the pending wait's timer, so an ended wait's time running out does nothing.
  std::stop_source timer;

  void end() {
    if (!pending) return;
    exited = false;
    woken = false;
    timer.request_stop();
    std::function<void()> done = std::exchange(pending, nullptr);
    done();
  }
};

GameExits::GameExits(std::shared_ptr<MainQueue> main) : state_(std::make_shared<State>()) {
  state_->main = main;
  std::weak_ptr<State> weak = state_;
  state_->watch = std::make_unique<ProcessExitWatch>(std::move(main), [weak](pid_t) {
    if (auto state = weak.lock()) {
      state->exited = true;
      state->end();
    }
  });
}

GameExits::~GameExits() { cancel(); }

void GameExits::watch(const std::vector<pid_t>& pids) {
  std::set<pid_t> keep;
  for (pid_t pid : pids)
    if (pid > 1) keep.insert(pid);
  state_->woken = false;
  state_->watch->stopWatching(keep);
  state_->watch->watch(keep);
}

void GameExits::wait(std::chrono::milliseconds timeout, std::function<void()> done) {
  cancel();
  state_->pending = std::move(done);
  state_->timer = std::stop_source();
  std::weak_ptr<State> weak = state_;
  auto end = [weak] {
    if (auto state = weak.lock()) state->end();
  };
  // What came since the last wait ends this one at once, though never inside the call.
  if (state_->exited || state_->woken)
    state_->main->postAfter(std::chrono::nanoseconds::zero(), state_->timer.get_token(), end);
  else
    state_->main->postAfter(timeout, state_->timer.get_token(), end);
}

void GameExits::wake() {
  state_->woken = true;
  // Ended from the queue, never inside the caller's own work.
  std::weak_ptr<State> weak = state_;
  state_->main->post([weak] {
    if (auto state = weak.lock(); state && state->woken) state->end();
  });
}

void GameExits::cancel() {
  state_->timer.request_stop();
  state_->pending = nullptr;
}

bool GameExits::waiting() const { return static_cast<bool>(state_->pending); }

}  // namespace ombrel
