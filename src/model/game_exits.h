// The waiter that ends a poll cycle early: it follows a set of game processes through the
// pidfd exit watch and ends the cycle's wait on the main queue as soon as one of them exits.
// The wait itself is timed on the main queue's continuous clock, so a resting app keeps no
// thread awake for it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "base/main_queue.h"

namespace ombrel {

class GameExits {
 public:
  explicit GameExits(std::shared_ptr<MainQueue> main);
  ~GameExits();
  GameExits(const GameExits&) = delete;
  GameExits& operator=(const GameExits&) = delete;

  // Follows exactly these pids, leaving out those below 2; a wake that no wait took is
  // forgotten. Main thread.
  void watch(const std::vector<pid_t>& pids);
  // Runs `done` once on the main queue: when a watched process exits (also one that exited
  // since the last wait), when `timeout` has passed on the queue's clock, or at wake(). A new
  // wait replaces the one pending, which then never runs. Main thread.
  void wait(std::chrono::milliseconds timeout, std::function<void()> done);
  // Ends the pending wait at once, as an exit would, or the next one; main thread.
  void wake();
  // Drops the pending wait without running it.
  void cancel();
  bool waiting() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace ombrel
