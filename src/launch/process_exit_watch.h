// Tells its owner at once when one of a set of processes ends, without polling: one
// pidfd per watched pid, all waited on by one thread, which posts each exit to the owner's
// queue. The owner's callback runs once for each watched process that ends, always on that
// queue, and never after the watch is gone.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "base/main_queue.h"

namespace ombrel {

class ProcessExitWatch {
 public:
  ProcessExitWatch(std::shared_ptr<MainQueue> queue, std::function<void(pid_t)> onExit);
  // Stops watching; no report follows, not even one already posted.
  ~ProcessExitWatch();
  ProcessExitWatch(const ProcessExitWatch&) = delete;
  ProcessExitWatch& operator=(const ProcessExitWatch&) = delete;

  // Watches each pid that is not watched yet; pids below 2 and this process's own are never
  // watched. A pid that has already ended is reported, asynchronously.
  void watch(const std::vector<pid_t>& pids);
  void watch(const std::set<pid_t>& pids);
  // Drops every pid not in `keep`; no report follows for them.
  void stopWatching(const std::set<pid_t>& keep);
  std::set<pid_t> watchedPIDs() const;

  // The process exists and is not a zombie.
  static bool isAlive(pid_t pid);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace ombrel
