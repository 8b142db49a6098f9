/*
 * Follows a started installer until it and its helper programs have been gone for a grace period,
 * and ends them if the time limit comes first. waitForInstaller sets up the wait, and
 * waitForWorkers polls the process list and records each helper it can place in the bottle. On a
 * timeout endInstaller checks those records against a fresh list before it terminates anything.
 * Clock, process list and signals come in from outside, and InstallerWatch::live supplies the real
 * ones.
 */
#include "library/adding/installer_watch.h"

#include <signal.h>

#include <algorithm>

#include "base/error.h"
#include "base/log.h"
#include "base/path_text.h"
#include "base/unicode.h"
#include "launch/placement.h"
#include "launch/process_table.h"
#include "platform/process_info.h"
#include "stores/store_client.h"
#include "stores/store_client_stop.h"

namespace ombrel::AddGame {

namespace {

using std::chrono::milliseconds;

}  // namespace

// Pids in ignoring_ are dropped here, so endInstaller is never handed them as workers. If a pid
// turns up again with another program, the newer one replaces the older.
void InstallerWorkers::record(pid_t pid, const std::string& exe) {
  if (ignoring_.contains(pid)) return;
  std::scoped_lock guard(lock_);
  seen_[pid] = exe;
}

// Returns a copy, so the caller can go through it without holding the lock.
std::map<pid_t, std::string> InstallerWorkers::seenWorkers() const {
  std::scoped_lock guard(lock_);
  return seen_;
}

// The ".tmp" case covers installers that unpack and run a copy of themselves: GameSetup.exe also
// matches gamesetup.tmp. The last two tests are broad on purpose of the code's matching: any name
// containing "install" fits, uninstall.exe included.
bool isInstallerProcess(std::string_view exe, const std::filesystem::path& installer) {
  const std::string name = Unicode::lowercased(lastPathPart(exe));
  const std::string stem = std::filesystem::path(name).stem().string();
  const std::string installerName = Unicode::lowercased(installer.filename().string());
  const std::string installerStem = std::filesystem::path(installerName).stem().string();
  return name == "msiexec.exe" || name == installerName || name == installerStem + ".tmp" ||
         stem.find("setup") != std::string::npos || stem.find("install") != std::string::npos;
}

// A pid can be reused after its program ends, so the pid alone isn't enough: the program name must
// match too, and the bottle where it is known. What was seen earlier but has ended drops out.
std::map<pid_t, std::string> liveWorkers(const std::map<pid_t, std::string>& seen,
                                         const std::vector<Processes::Program>& programs,
                                         const BottleID& bottle) {
  std::map<pid_t, std::string> result;
  for (const auto& [pid, exe] : seen) {
    for (const Processes::Program& program : programs) {
      if (program.pid == pid && (!program.bottle || *program.bottle == bottle) &&
          Unicode::equalIgnoringCase(program.exe, exe)) {
        result.emplace(pid, exe);
        break;
      }
    }
  }
  return result;
}

// A quarter of the grace period, within bounds: 2 s gives 500 ms, 20 ms is raised to 10 ms, and 10
// s is cut to 1000 ms.
milliseconds pollInterval(milliseconds grace) {
  return std::clamp(grace / 4, milliseconds(10), milliseconds(1000));
}

// Returns normally just when all has been quiet for the grace period; cancellation and the time
// limit leave by exception. With a null program the workers alone decide.
void waitForWorkers(const StartedProgram* program, const BottleID& bottle,
                    const WaitOptions& options, std::stop_token stop, Clock& clock) {
  const Clock::Duration deadline = clock.now() + options.limit;
  const milliseconds interval = pollInterval(options.grace);
  std::optional<Clock::Duration> quietSince;
  bool activated = false;
  while (true) {
    if (stop.stop_requested()) throw CancellationError();
    if (clock.now() >= deadline) throw OmbrelError::tookTooLong(options.title);
    const bool programRuns = program && program->isRunning && program->isRunning();
    // Tried again on each poll until it reports success, since the window may not exist yet when
    // the program starts.
    if (programRuns && !activated && options.activate) activated = options.activate(program->pid);

    std::vector<Processes::Program> workers;
    for (const Processes::Program& candidate : options.programs()) {
      // A program whose bottle is unknown passes this test and keeps the wait going.
      if (candidate.bottle && *candidate.bottle != bottle) continue;
      if (options.ignoring.contains(candidate.pid)) continue;
      if (!options.isWorker(candidate.exe)) continue;
      workers.push_back(candidate);
    }
    if (options.record) {
      for (const Processes::Program& worker : workers) {
        // Unlike the wait itself, the record takes just programs with a known bottle, because
        // recorded ones may later be terminated.
        if (worker.bottle) options.record(worker);
      }
    }
    // One installer program may hand over to the next with a gap between them. Any sign of life
    // restarts the count: with a grace of 2 s, quiet from second 10 and a worker at second 11, the
    // wait can't end before second 13.
    if (programRuns || !workers.empty()) {
      quietSince.reset();
    } else if (!quietSince) {
      quietSince = clock.now();
    } else if (clock.now() - *quietSince >= options.grace) {
      return;
    }
    clock.sleep(interval, stop);
    if (stop.stop_requested()) throw CancellationError();
  }
}

std::vector<pid_t> endInstaller(const StartedProgram& program,
                                const std::map<pid_t, std::string>& seen, const BottleID& bottle,
                                const InstallerWatch& watch) {
  // Read once before the signal, so a program that exits right on SIGTERM is still in the list
  // passed to terminate.
  const bool runs = program.isRunning && program.isRunning();
  if (runs && watch.signal) watch.signal(program.pid, SIGTERM);
  std::vector<pid_t> pids;
  for (const auto& [pid, exe] : liveWorkers(seen, watch.programs(), bottle)) pids.push_back(pid);
  std::sort(pids.begin(), pids.end());
  if (runs) {
    pids.push_back(program.pid);
  } else if (pids.empty()) {
    return {};
  }
  Log::info("addgame", "installer.end",
            {{"bottle", bottle.rawValue()}, {"programs", static_cast<std::int64_t>(pids.size())}});
  // The started program is our child: its handle reaps it, so its zombie never counts.
  const IsLive live = [&program, &watch](pid_t pid) {
    if (pid == program.pid) return program.isRunning && program.isRunning();
    // Without an isAlive callback a worker counts as gone.
    return watch.isAlive ? watch.isAlive(pid) : false;
  };
  return watch.terminate(pids, installerEndGrace, live);
}

void waitForInstaller(const StartedProgram& program, const std::filesystem::path& installer,
                      const BottleID& bottle, const InstallerWatch& watch, std::stop_token stop,
                      Clock& clock) {
  // The started pid is kept out of the record because endInstaller adds it itself; recorded as
  // well, it could be listed twice. It is not in options.ignoring, which holds the earlier
  // programs alone.
  std::set<pid_t> notRecorded = program.preexisting;
  notRecorded.insert(program.pid);
  InstallerWorkers workers(std::move(notRecorded));
  WaitOptions options{
      .limit = watch.limit,
      .grace = watch.grace,
      .title = installerTitle,
      .programs = watch.programs,
      .activate = watch.activate,
      .ignoring = program.preexisting,
      .record = [&](const Processes::Program& worker) { workers.record(worker.pid, worker.exe); },
      .isWorker = [&](std::string_view exe) { return isInstallerProcess(exe, installer); },
  };
  try {
    waitForWorkers(&program, bottle, options, stop, clock);
  } catch (const OmbrelError&) {
    // The time limit of waitForWorkers arrives here. The installer is ended first and the same
    // error is then rethrown, so the caller still learns why the wait stopped.
    const std::vector<pid_t> left = endInstaller(program, workers.seenWorkers(), bottle, watch);
    if (!left.empty()) {
      Log::error("addgame", "installer.end-left",
                 {{"bottle", bottle.rawValue()}, {"pids", static_cast<std::int64_t>(left.size())}});
    }
    throw;
  }
}

// When the process table can't be read the list is empty, which waitForWorkers takes as no workers
// in that poll.
std::vector<Processes::Program> currentPrograms() {
  Processes::Sources sources = Processes::Sources::live();
  const auto rows = ProcessTable::rows(sources.runtimes);
  if (!rows) return {};
  return ownPrograms(*rows, sources);
}

// Programs with a known bottle stay. One without is removed just when its placement is foreign, so
// those that can't be placed remain in the list.
std::vector<Processes::Program> ownPrograms(const std::vector<Processes::Row>& rows,
                                            const Processes::Sources& sources) {
  std::vector<Processes::Program> programs =
      Processes::scan(rows, GameLibrary::empty(), sources, false).snapshot.programs;
  Processes::Placer placer(rows, sources);
  std::erase_if(programs, [&](const Processes::Program& program) {
    return !program.bottle && placer.placement(program.pid).isForeign();
  });
  return programs;
}

// The world borrows the clock by pointer, so it must outlive this call. The result of kill is
// ignored; whether a process is gone is asked through live.
std::vector<pid_t> terminateProcesses(const std::vector<pid_t>& pids, milliseconds grace,
                                      const IsLive& live, Clock& clock) {
  StoreClient::SignalWorld world;
  world.live = live;
  world.send = [](pid_t pid, int number) { ::kill(pid, number); };
  world.clock = &clock;
  return StoreClient::terminate(pids, grace, world);
}

InstallerWatch InstallerWatch::live(WindowFront front) {
  InstallerWatch watch;
  watch.programs = currentPrograms;
  if (front == WindowFront::bring) {
    watch.activate = [](pid_t pid) { return StoreClient::activateWindow(pid); };
  } else {
    // Answering true counts as activated, so waitForWorkers asks once and leaves the windows
    // alone.
    watch.activate = [](pid_t) { return true; };
  }
  watch.terminate = [](const std::vector<pid_t>& pids, milliseconds grace, const IsLive& live) {
    return terminateProcesses(pids, grace, live);
  };
  watch.signal = [](pid_t pid, int number) { ::kill(pid, number); };
  watch.isAlive = [](pid_t pid) { return ProcessInfo::shared()->isAlive(pid); };
  return watch;
}

}  // namespace ombrel::AddGame
