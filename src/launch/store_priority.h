// Store clients yield to the game: while a game plays, the processes of the stores'
// Windows clients run in the system's background band; afterwards they get their normal
// priority back, together with what they started meanwhile, and game processes that
// inherited the band are lifted out of it. One worker does it all on its own serial queue.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/serial_queue.h"
#include "core/store.h"
#include "launch/placement.h"
#include "launch/process_table.h"
#include "platform/priority_band.h"

namespace ombrel::StorePriority {

struct Request {
  // The stores whose clients run lowered now.
  std::set<Store> stores;
  std::set<pid_t> gamePIDs;
  // Lower-cased program names of the running games.
  std::set<std::string> gameNames;
  // Not read by the worker; a change in it makes a new request.
  std::set<pid_t> clientPIDs;
  // The frontmost application's process.
  std::optional<pid_t> frontPID;

  static const Request& empty();

  bool operator==(const Request&) const = default;
};

// How the worker touches the system, replaceable in tests.
struct System {
  // Every process id with its parent and command; nullopt when the table can't be read.
  std::function<std::optional<std::vector<Processes::Row>>()> rows;
  std::function<Processes::Sources()> sources;
  // 0 on success, else an errno.
  std::function<int(pid_t, bool)> setBackground;
  // Moves a game process out of a lowered client's group; 0 on success, else an errno.
  std::function<int(pid_t)> keepApart;
  std::function<std::optional<Date>(pid_t)> startTime;
  std::function<Date()> now;
  // How clients are lowered, for the log ("nice", "cgroup-cpu-weight"); nullopt when they
  // can't be lowered so that it can be undone, and then none is.
  std::function<std::optional<std::string>()> how;

  // The process table with descendants (or "/bin/ps"), the live sources, and the band this
  // machine allows.
  static System live(std::shared_ptr<PriorityBand> band = PriorityBand::live());
};

// Lower-cased; narrower than the snapshot's client programs.
std::vector<std::string> clientProgramNames(Store store);

// The store's client processes in its own bottle, running from an engine and not among the
// games', in ascending order.
std::vector<pid_t> clientPIDs(Store store, const std::vector<Processes::Row>& rows,
                              const Processes::Sources& sources, Processes::Placer& placer,
                              const std::set<pid_t>& gamePIDs,
                              const std::set<std::string>& gameNames);

// Every process below the given ones, without them.
std::set<pid_t> descendants(const std::set<pid_t>& of, const std::vector<Processes::Row>& rows);

class Worker {
 public:
  static constexpr int retryLimit = 5;

  struct Lowering {
    // The pass that first targeted the store.
    Date since;
    // Each lowered process with its start time when lowered.
    std::map<pid_t, std::optional<Date>> pids;
  };

  Worker(System system, std::chrono::milliseconds retryDelay);
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Queues a pass over the request and returns at once.
  void submit(Request request);
  // Runs the pass and waits for it; with the empty request every lowered client is back
  // to normal when it returns. Throws std::logic_error on the worker's own queue.
  void finish(Request request);
  // For inspection: each lowered store's pids, ascending.
  std::map<Store, std::vector<pid_t>> loweredPIDs();

 private:
  void take(Request request);
  void pass(const Request& request);
  void lower(Store store, const std::vector<pid_t>& pids);
  void restore(Store store, const std::vector<pid_t>& pids,
               const std::vector<Processes::Row>& rows);
  void lift(const std::set<pid_t>& gamePIDs, const std::set<std::string>& gameNames,
            const std::vector<Processes::Row>& rows);
  bool isSameProcess(pid_t pid, const std::optional<Date>& startedAt) const;

  System system_;
  std::chrono::milliseconds retryDelay_;
  // Touched only on queue_.
  std::map<Store, Lowering> lowered_;
  std::set<pid_t> lifted_;
  bool swept_ = false;
  std::optional<Request> latest_;
  int unreadPasses_ = 0;
  bool toldCannotLower_ = false;
  // Last, so it is joined before the state above goes.
  SerialQueue queue_;
};

}  // namespace ombrel::StorePriority
