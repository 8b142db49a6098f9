// Following a Windows installer to its end: the started program and its worker processes
// (a ".tmp" twin, Windows Installer, programs named setup or install) in the installer's
// bottle, until all have been gone for a quiet period; at the time limit or on
// cancellation the installer and the workers seen are ended.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/identifiers.h"
#include "launch/placement.h"
#include "launch/processes.h"
#include "platform/clock.h"

namespace ombrel::AddGame {

inline constexpr std::chrono::seconds defaultInstallerLimit{7200};
inline constexpr std::chrono::seconds defaultInstallerGrace{3};
inline constexpr std::chrono::seconds installerEndGrace{3};
inline const std::string installerTitle = "Running the installer";

// What the watch needs of a started program.
struct StartedProgram {
  pid_t pid = 0;
  std::function<bool()> isRunning;
  // The Windows programs that ran before it started.
  std::set<pid_t> preexisting;
};

using ProgramList = std::function<std::vector<Processes::Program>()>;
// True while the process runs; a process that ended but was not yet reaped does not.
using IsLive = std::function<bool(pid_t)>;
// Asks each process to end, forces those that stay past the grace and answers with the ids
// that still ran afterwards, as `live` tells.
using Terminate = std::function<std::vector<pid_t>(
    const std::vector<pid_t>&, std::chrono::milliseconds, const IsLive& live)>;

// The worker processes one watch saw in the installer's bottle.
class InstallerWorkers {
 public:
  explicit InstallerWorkers(std::set<pid_t> ignoring) : ignoring_(std::move(ignoring)) {}

  void record(pid_t pid, const std::string& exe);
  std::map<pid_t, std::string> seenWorkers() const;

 private:
  // Guards seen_.
  mutable std::mutex lock_;
  std::map<pid_t, std::string> seen_;
  const std::set<pid_t> ignoring_;
};

// "msiexec.exe", the installer's own name, its stem with ".tmp", or a stem holding "setup"
// or "install" (all without regard to case).
bool isInstallerProcess(std::string_view exe, const std::filesystem::path& installer);

// The seen workers that still run: same pid, in the bottle or none, same exe (case ignored).
std::map<pid_t, std::string> liveWorkers(const std::map<pid_t, std::string>& seen,
                                         const std::vector<Processes::Program>& programs,
                                         const BottleID& bottle);

struct WaitOptions {
  std::chrono::milliseconds limit;
  std::chrono::milliseconds grace;
  std::string title;
  ProgramList programs;
  // Brings the process's window forward; true once it did. The caller hops to the main
  // thread inside it.
  std::function<bool(pid_t)> activate;
  std::set<pid_t> ignoring;
  std::function<void(const Processes::Program&)> record;
  std::function<bool(std::string_view)> isWorker;
};

// The general wait. Throws OmbrelError::tookTooLong(title) at the limit and
// CancellationError when stopped.
void waitForWorkers(const StartedProgram* program, const BottleID& bottle,
                    const WaitOptions& options, std::stop_token stop = {},
                    Clock& clock = Clock::system());

// The poll interval for a quiet period: a quarter of it, kept between 10 ms and 1 s.
std::chrono::milliseconds pollInterval(std::chrono::milliseconds grace);

// Whether the watch brings the installer's window to the front.
enum class WindowFront { bring, leave };

struct InstallerWatch {
  std::chrono::milliseconds limit = defaultInstallerLimit;
  std::chrono::milliseconds grace = defaultInstallerGrace;
  ProgramList programs;
  std::function<bool(pid_t)> activate;
  Terminate terminate;
  std::function<void(pid_t, int)> signal;
  // Whether a worker (not the started program, whose handle tells) still runs.
  IsLive isAlive;

  // The live process list (programs of other Wine prefixes left out), the platform's window
  // activation (or an activation that always answers yes), the one terminate of the store
  // clients, kill(2) and the process table's liveness.
  static InstallerWatch live(WindowFront front = WindowFront::bring);
};

// Returns when the installation has ended; on the limit or a cancellation ends what is left
// and throws the same error.
void waitForInstaller(const StartedProgram& program, const std::filesystem::path& installer,
                      const BottleID& bottle, const InstallerWatch& watch,
                      std::stop_token stop = {}, Clock& clock = Clock::system());

// SIGTERM to the started program when it runs, then the forced end of it and the seen
// workers that still run; the ids that survived.
std::vector<pid_t> endInstaller(const StartedProgram& program,
                                const std::map<pid_t, std::string>& seen, const BottleID& bottle,
                                const InstallerWatch& watch);

// The programs of a fresh process snapshot, without those of Wine prefixes outside the
// bottles folder (their bottle is unknown, but they are never ours).
std::vector<Processes::Program> currentPrograms();
std::vector<Processes::Program> ownPrograms(const std::vector<Processes::Row>& rows,
                                            const Processes::Sources& sources);

// The store clients' terminate (never pid 1 or below, never the app) with `live` as the
// liveness: SIGTERM, up to the grace for them to go, then SIGKILL; the ids still live.
std::vector<pid_t> terminateProcesses(const std::vector<pid_t>& pids,
                                      std::chrono::milliseconds grace, const IsLive& live,
                                      Clock& clock = Clock::system());

}  // namespace ombrel::AddGame
