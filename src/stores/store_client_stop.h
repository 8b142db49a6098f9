// Asking a Windows program in a bottle to close (the engine's taskkill.exe, without force)
// and ending processes: SIGTERM, a grace, then SIGKILL. Only processes whose program lies
// under the data root's runtimes folder are ever signalled, never pid 1 or below and never
// the app itself.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/environment_map.h"
#include "core/identifiers.h"
#include "platform/clock.h"

namespace ombrel {
struct Preferences;
class ProcessInfo;
}  // namespace ombrel

namespace ombrel::StoreClient {

inline constexpr std::chrono::milliseconds defaultGrace{3000};
inline constexpr std::chrono::milliseconds closeRetryPause{1000};
inline constexpr std::chrono::milliseconds closeExitPoll{500};
inline constexpr std::chrono::milliseconds terminatePoll{100};
inline constexpr std::chrono::milliseconds killWindow{1000};
inline constexpr std::chrono::milliseconds killPoll{50};

// Kept during one close: how many requests in a row went unanswered.
struct CloseAnswers {
  static constexpr std::int64_t minimumTries = 2;
  static constexpr std::chrono::seconds noWindowAge{30};

  std::int64_t unanswered = 0;

  // True when asking should stop.
  bool note(bool answered, std::optional<std::chrono::milliseconds> runningFor);
};

// What a close request works with; the live form reads the process table and the bottle.
struct CloseWorld {
  std::function<std::vector<pid_t>(std::string_view exe, const BottleID& bottle)> pids;
  std::function<bool(const BottleID& bottle)> serverRunning;
  std::function<std::optional<std::filesystem::path>(pid_t pid)> engineFolder;
  std::function<EnvironmentMap(const BottleID& bottle, const std::filesystem::path& engine)>
      environment;
  // Runs the program to its end under the time limit: Shell::run's contract.
  std::function<std::int32_t(
      const std::filesystem::path& wine, const std::vector<std::string>& arguments,
      const EnvironmentMap& environment, std::string_view log, std::chrono::milliseconds timeout,
      const std::string& title, std::stop_token stop)>
      run;
  // How long the oldest of the processes has run; nullopt without a start time.
  std::function<std::optional<std::chrono::milliseconds>(const std::vector<pid_t>& pids)>
      runningFor;
  // Asks the processes' windows on screen to close through the window system, as their close
  // buttons would; true when a window was asked. For a program whose window shows but the
  // request reached none. Absent: nothing is asked.
  std::function<bool(const std::vector<pid_t>& pids)> closeWindows;
  Clock* clock = &Clock::system();

  static CloseWorld live(const Preferences& preferences);
};

// True when the program still runs at the end or asking was impossible; false when none
// of its processes remain. Throws CancellationError only.
bool askToClose(std::string_view exe, const BottleID& bottle,
                const std::filesystem::path& fallbackEngine, const Preferences& preferences,
                std::chrono::milliseconds limit, std::stop_token stop = {});
bool askToClose(std::string_view exe, const BottleID& bottle,
                const std::filesystem::path& fallbackEngine, std::chrono::milliseconds limit,
                const CloseWorld& world, std::stop_token stop = {});

// What force-stopping signals with and looks at.
struct SignalWorld {
  // True while the process runs a program under the runtimes folder.
  std::function<bool(pid_t pid)> live;
  std::function<void(pid_t pid, int signal)> send;
  Clock* clock = &Clock::system();

  // Liveness through the process table: the program path under Paths::runtimesPrefix().
  static SignalWorld withProcessInfo(const ProcessInfo& info);
  static SignalWorld liveWorld();
};

// Unique, without ids of 1 or below and the app's own, ascending.
std::vector<pid_t> stopList(const std::vector<pid_t>& pids);

// Runs forceStop on a thread of its own (the caller's cancellation doesn't reach it) and
// gives the ids still live at the end.
std::vector<pid_t> terminate(const std::vector<pid_t>& pids,
                             std::chrono::milliseconds grace = defaultGrace);
std::vector<pid_t> terminate(const std::vector<pid_t>& pids, std::chrono::milliseconds grace,
                             const SignalWorld& world);

std::vector<pid_t> forceStop(const std::vector<pid_t>& pids, std::chrono::milliseconds grace,
                             const SignalWorld& world);

}  // namespace ombrel::StoreClient
