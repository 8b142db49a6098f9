// Closing, ending and showing a running game's Windows programs. A process to end is pinned
// when the player asks: a pidfd where the system gives one, and its start time and program,
// compared again before every signal, so a pid that now names another process is never
// signalled.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/game_library.h"
#include "core/preferences.h"
#include "launch/processes.h"
#include "model/stop_result.h"
#include "platform/clock.h"

namespace ombrel {

class ProcessInfo;

// One process as it was when it was pinned. Owns its pidfd.
class PinnedProcess {
 public:
  PinnedProcess(pid_t pid, double startTime, std::optional<std::string> program, int pidfd);
  ~PinnedProcess();
  PinnedProcess(PinnedProcess&& other) noexcept;
  PinnedProcess& operator=(PinnedProcess&& other) noexcept;
  PinnedProcess(const PinnedProcess&) = delete;
  PinnedProcess& operator=(const PinnedProcess&) = delete;

  pid_t pid() const { return pid_; }
  double startTime() const { return startTime_; }
  const std::optional<std::string>& program() const { return program_; }
  // -1 without one.
  int pidfd() const { return pidfd_; }

 private:
  pid_t pid_;
  double startTime_;
  std::optional<std::string> program_;
  int pidfd_;
};

// What ending processes looks at and signals with.
struct ProcessSignals {
  const ProcessInfo* info = nullptr;
  // A pidfd for the pid, or -1.
  std::function<int(pid_t pid)> open;
  // Sends through the pidfd when there is one; true when the signal went out.
  std::function<bool(const PinnedProcess& process, int signal)> send;
  // Only programs of the app's engines are ever ended.
  std::string runtimesPrefix;
  Clock* clock = &Clock::system();

  static ProcessSignals live();
};

// The pids that still run a program under the runtimes folder, pinned; pid 1 and below and
// the app itself are left out.
std::vector<PinnedProcess> pinProcesses(const std::vector<pid_t>& pids,
                                        const ProcessSignals& signals);
// Still the process that was pinned: alive, same start time, same program, and one of the
// engine's.
bool stillPinned(const PinnedProcess& process, const ProcessSignals& signals);
// SIGTERM, a grace, then SIGKILL, to pinned processes only; the pids still alive at the end.
std::vector<pid_t> endPinned(const std::vector<PinnedProcess>& processes,
                             std::chrono::milliseconds grace, const ProcessSignals& signals);

// The engine and window operations stopping and showing go through.
class GameStopper {
 public:
  virtual ~GameStopper() = default;
  // Asks the game to close through the engine and waits at most `within`. Errors pass on.
  virtual StopResult close(const Game& game, const GameLibrary& library,
                           const std::filesystem::path& engine, const Preferences& preferences,
                           std::chrono::milliseconds within, std::stop_token stop) = 0;
  // The engine whose Wine server runs the bottle.
  virtual std::optional<std::filesystem::path> runningEngine(
      const BottleID& bottle, const Processes::Snapshot& snapshot) = 0;
  // On the main thread, when the player asks.
  virtual std::vector<PinnedProcess> pin(const std::vector<pid_t>& pids) = 0;
  // Blocks for the grace and a little more; the pids still alive.
  virtual std::vector<pid_t> end(const std::vector<PinnedProcess>& processes,
                                 std::chrono::milliseconds grace) = 0;
  // Brings the process's window to the front; false when it shows none.
  virtual bool activate(pid_t pid) = 0;

  static std::shared_ptr<GameStopper> live();
};

// The order in which a game's windows are tried: the processes of its main program, then of
// its process names (in the game's bottle), then its remaining pids.
std::vector<pid_t> showOrder(const Game& game, const Processes::Snapshot& snapshot);

inline constexpr std::chrono::milliseconds stopWithin{15000};
inline constexpr std::chrono::milliseconds forceStopGrace{3000};

}  // namespace ombrel
