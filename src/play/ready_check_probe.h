// Measures the machine for one readiness check before play: two looks at the player's
// processes one window apart give the applications that use much processor time (or, while
// memory runs short, much memory), beside the memory pressure, the heat and the power source.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/ready_check.h"
#include "platform/power_state.h"
#include "platform/process_sampler.h"

namespace ombrel {

class ReadyCheckProbe {
 public:
  static constexpr std::int64_t busyCPUPercent = 30;
  static constexpr std::int64_t largeMemoryBytes = 2'000'000'000;
  static constexpr std::size_t maxBusyApps = 3;

  // What a look leaves out besides the system's own users: this app's process tree, programs
  // under its own folders (the data root with its engines) and Wine's loaders and server, so
  // the game being started never counts against itself.
  struct Own {
    pid_t pid = 0;
    std::vector<std::string> folders;
  };

  struct Setup {
    std::shared_ptr<ProcessSampler> sampler;
    std::function<PowerState()> power;
    std::function<ReadyCheck::Memory()> memory;
    // Waits out the measuring window.
    std::function<void(std::chrono::duration<double>)> wait;
    // Seconds on the clock `wait` waits on. A wait ends late and a look takes time, so the
    // processor time is divided by what this tells passed; without it, by the window asked.
    std::function<double()> clock;
    // The processes with a window the window manager's close button could close.
    std::function<std::set<pid_t>()> windowOwners;
    Own own;
  };

  explicit ReadyCheckProbe(Setup setup);
  // Over /proc, the power supplies, PSI and the data root; waits on the continuous clock.
  static ReadyCheckProbe live();

  // Blocking; never fails.
  ReadyCheck run(const std::string& gameID, double intervalSeconds,
                 const std::function<Date()>& now) const;

  // The apps of `after` at or above the thresholds over `seconds`, most demanding first, at
  // most three, each with its processes among `windowOwners`. Only processes the player
  // started as an app count (a sample with an identity); the session's own never do.
  static std::vector<ReadyCheck::BusyApp> busyApps(const std::vector<ProcessSample>& before,
                                                   const std::vector<ProcessSample>& after,
                                                   ReadyCheck::Memory memory, double seconds,
                                                   const Own& own,
                                                   const std::set<pid_t>& windowOwners);
  // Streaming, recording and voice chat run beside games by design.
  static bool isExcluded(const std::string& name, const std::optional<std::string>& appID);
  // The live probe's clock: seconds on the continuous clock (CLOCK_BOOTTIME), the one its wait
  // waits on.
  static double continuousSeconds();

 private:
  Setup setup_;
};

}  // namespace ombrel
