// The waiter that ends a poll cycle early: it follows a set of game processes and wakes
// its waiter as soon as one of them exits, through the pidfd exit watch.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <stop_token>
#include <vector>

#include "platform/clock.h"

namespace ombrel {

class GameExits {
 public:
  // Times the waits on this clock; the live one keeps counting while the machine sleeps,
  // so a wait that runs out during a suspend ends at wake.
  explicit GameExits(Clock& clock = Clock::continuous());
  ~GameExits();
  GameExits(const GameExits&) = delete;
  GameExits& operator=(const GameExits&) = delete;

  // Follows exactly these pids, leaving out those below 2; a wake that no wait took is
  // forgotten.
  void watch(const std::vector<pid_t>& pids);
  // Blocks until a watched process exits (also one that exited since the last wait), the
  // time passes or a stop is requested; true when a process exited or it was woken.
  bool wait(std::chrono::milliseconds timeout, std::stop_token stop = {});
  // Ends the wait in progress, or the next one, at once, as an exit would; from any thread.
  void wake();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace ombrel
