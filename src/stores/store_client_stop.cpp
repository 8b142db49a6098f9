/*
 * Gets a Windows program out of its bottle in two separate ways. askToClose repeats a taskkill.exe
 * request until it is answered, a shown window is asked instead or further tries look pointless,
 * then polls for the exit; one deadline covers both phases. terminate cleans its pid list and has
 * forceStop send SIGTERM, wait out a grace, send SIGKILL and wait briefly again. Neither way calls
 * the other. Processes, time and signals are reached through CloseWorld and SignalWorld, so the
 * loops run unchanged against substitutes.
 */
#include "stores/store_client_stop.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <set>

#include "base/date.h"
#include "base/error.h"
#include "base/log.h"
#include "base/shell.h"
#include "bottles/bottle.h"
#include "bottles/bottle_services.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "launch/game_windows.h"
#include "launch/process_table.h"
#include "launch/processes.h"
#include "platform/process_info.h"
#include "platform/window_list.h"

namespace ombrel::StoreClient {

namespace {

using std::chrono::milliseconds;

std::string joined(const std::vector<pid_t>& pids) {
  std::string text;
  for (pid_t pid : pids) {
    if (!text.empty()) text += ",";
    text += std::to_string(pid);
  }
  return text;
}

// Run again right before signals go out, as a process can end at any moment and its pid can pass
// to another program. The lower bound matters because kill() takes 0 and negative ids as process
// groups or as every process it may signal.
std::vector<pid_t> keepLive(const std::vector<pid_t>& pids, const SignalWorld& world) {
  std::vector<pid_t> kept;
  for (pid_t pid : pids) {
    if (pid > 1 && pid != ::getpid() && world.live(pid)) kept.push_back(pid);
  }
  return kept;
}

// Clamped to zero, so a deadline that has passed can't become a negative timeout.
milliseconds left(const Clock& clock, Clock::Duration deadline) {
  auto now = clock.now();
  if (now >= deadline) return milliseconds(0);
  return std::chrono::duration_cast<milliseconds>(deadline - now);
}

// The stop is checked after the sleep however the sleep ended, so a cancelled caller gets
// CancellationError and not one more round of requests.
void pause(Clock& clock, milliseconds duration, std::stop_token stop) {
  clock.sleep(duration, stop);
  if (stop.stop_requested()) throw CancellationError();
}

}  // namespace

// Giving up takes both enough tries and enough age. For a program 40 s old the first unanswered
// request gives 1 and false, the second gives 2 and true; one 10 s old is asked on until it
// reaches 30 s, as it may not have opened its window yet. An unknown age never ends the asking.
bool CloseAnswers::note(bool answered, std::optional<milliseconds> runningFor) {
  if (answered) {
    unanswered = 0;
    return false;
  }
  ++unanswered;
  return runningFor && unanswered >= minimumTries && *runningFor >= noWindowAge;
}

CloseWorld CloseWorld::live(const Preferences& preferences) {
  CloseWorld world;
  world.pids = [](std::string_view exe, const BottleID& bottle) {
    return Processes::pids(exe, bottle);
  };
  world.serverRunning = [](const BottleID& bottle) { return Bottle(bottle).serverRunning(); };
  world.engineFolder = [](pid_t pid) { return ProcessTable::engineFolder(pid); };
  // Captures a copy of the preferences, so the returned world doesn't depend on the caller's
  // reference.
  world.environment = [preferences](const BottleID& bottle, const std::filesystem::path& engine) {
    return Bottle(bottle).environment(engine, preferences, BottleServices::fromShared());
  };
  world.run = [](const std::filesystem::path& wine, const std::vector<std::string>& arguments,
                 const EnvironmentMap& environment, std::string_view log, milliseconds timeout,
                 const std::string& title, std::stop_token stop) {
    return Shell::run(wine, {.arguments = arguments, .environment = environment}, log, timeout,
                      title, stop);
  };
  world.runningFor = [](const std::vector<pid_t>& pids) {
    return ProcessTable::age(pids, Date::now());
  };
  world.closeWindows = [](const std::vector<pid_t>& pids) {
    const std::set<pid_t> owners(pids.begin(), pids.end());
    const auto windows = WindowList::shared()->windows();
    // Without a window list or a shown window the answer is false, which sends askToClose on to
    // its retry count.
    if (!windows || !GameWindows::showsWindow(*windows, owners)) return false;
    return X11WindowList().askToClose(owners) > 0;
  };
  return world;
}

bool askToClose(std::string_view exe, const BottleID& bottle,
                const std::filesystem::path& fallbackEngine, const Preferences& preferences,
                milliseconds limit, std::stop_token stop) {
  return askToClose(exe, bottle, fallbackEngine, limit, CloseWorld::live(preferences), stop);
}

// The result is about the program, not the request: false means a look at the process list found
// it gone, true that it was still there or couldn't be asked. The limit spans the requests, the
// pauses between them and the wait for the exit.
bool askToClose(std::string_view exe, const BottleID& bottle,
                const std::filesystem::path& fallbackEngine, milliseconds limit,
                const CloseWorld& world, std::stop_token stop) {
  auto pids = world.pids(exe, bottle);
  if (pids.empty()) return false;
  // With no server in the bottle there is nothing to carry the request to the program, and running
  // Wine would start a new server just for it.
  if (!world.serverRunning(bottle)) return true;

  // The request should come from the engine the program already runs on, since Wine programs and a
  // server from different builds may refuse to talk. The first process whose engine is known
  // decides; the caller's engine serves when none is.
  std::filesystem::path engine = fallbackEngine;
  for (pid_t pid : pids) {
    if (auto folder = world.engineFolder(pid)) {
      engine = *folder;
      break;
    }
  }
  auto environment = world.environment(bottle, engine);
  Clock& clock = *world.clock;
  auto deadline = clock.now() + limit;
  CloseAnswers answers;
  std::string name(exe);
  std::string log = bottle.rawValue() + "-close.log";
  std::string title = "Asking " + name + " to close";

  bool waitForExit = false;
  while (!waitForExit) {
    if (clock.now() >= deadline) return !world.pids(exe, bottle).empty();
    std::int32_t status = 0;
    try {
      status = world.run(engine / "bin/wine", {"taskkill.exe", "/IM", name}, environment, log,
                         left(clock, deadline), title, stop);
    } catch (const CancellationError&) {
      // This handler has to stay ahead of the general one: a cancellation leaves the function
      // unchanged and isn't logged as a failed request.
      throw;
    } catch (const std::exception& error) {
      Log::error(
          "launch", "game.close-request-failed",
          {{"bottle", bottle.rawValue()}, {"exe", name}, {"error", std::string(error.what())}});
      // A request that couldn't be run isn't repeated, but the time left is still spent below
      // waiting for the program to go by itself.
      break;
    }
    if (stop.stop_requested()) throw CancellationError();
    Log::info("launch", "game.close-requested",
              {{"bottle", bottle.rawValue()}, {"exe", name}, {"exit", status}});
    auto still = world.pids(exe, bottle);
    if (still.empty()) return false;
    // Exit status 0 counts as an answer. From here the program is only waited for, as it may be
    // saving or showing a question of its own.
    if (status == 0) {
      waitForExit = true;
      break;
    }
    // The request reached none of the program's windows, yet one shows on the display (seen
    // with a game left running while the app was quit and reopened): that window is asked
    // the way its close button asks, and the program's going is awaited.
    if (world.closeWindows && world.closeWindows(still)) {
      waitForExit = true;
      break;
    }
    // Answered requests have left the loop by now, so false is the only value passed and the count
    // equals the tries so far.
    if (answers.note(false, world.runningFor(still))) {
      Log::info("launch", "game.close-no-window",
                {{"bottle", bottle.rawValue()}, {"exe", name}, {"tries", answers.unanswered}});
      return true;
    }
    pause(clock, closeRetryPause, stop);
  }

  // With a limit of 10 s and an answer after 2 s, about 8 s remain, or some 16 looks at 500 ms.
  // The look after the loop catches an exit during the last pause.
  while (clock.now() < deadline) {
    if (world.pids(exe, bottle).empty()) return false;
    pause(clock, closeExitPoll, stop);
  }
  return !world.pids(exe, bottle).empty();
}

// The world keeps a reference to info, which must therefore outlive it and its copies.
SignalWorld SignalWorld::withProcessInfo(const ProcessInfo& info) {
  SignalWorld world;
  world.live = [&info](pid_t pid) {
    return ProcessTable::runs(pid, Paths::runtimesPrefix(), info);
  };
  world.send = [](pid_t pid, int signal) { ::kill(pid, signal); };
  return world;
}

SignalWorld SignalWorld::liveWorld() {
  SignalWorld world;
  world.live = [](pid_t pid) { return ProcessTable::runs(pid, Paths::runtimesPrefix()); };
  world.send = [](pid_t pid, int signal) { ::kill(pid, signal); };
  return world;
}

std::vector<pid_t> stopList(const std::vector<pid_t>& pids) {
  std::set<pid_t> unique;
  for (pid_t pid : pids) {
    if (pid > 1 && pid != ::getpid()) unique.insert(pid);
  }
  return {unique.begin(), unique.end()};
}

std::vector<pid_t> terminate(const std::vector<pid_t>& pids, milliseconds grace) {
  return terminate(pids, grace, SignalWorld::liveWorld());
}

// The caller still blocks in get() until the stop is finished, and an exception from forceStop is
// rethrown there.
std::vector<pid_t> terminate(const std::vector<pid_t>& pids, milliseconds grace,
                             const SignalWorld& world) {
  auto list = stopList(pids);
  // Its own thread: a caller that is cancelled never cuts the stop short.
  return std::async(std::launch::async,
                    [list, grace, world] { return forceStop(list, grace, world); })
      .get();
}

// Filters by liveness itself, so an id that isn't live is neither signalled nor returned. With
// nothing live at the start both loops are skipped and the result is empty at once.
std::vector<pid_t> forceStop(const std::vector<pid_t>& pids, milliseconds grace,
                             const SignalWorld& world) {
  auto result = keepLive(pids, world);
  Log::info("launch", "game.force-stop", {{"pids", joined(result)}});
  for (pid_t pid : result) world.send(pid, SIGTERM);
  Clock& clock = *world.clock;
  auto deadline = clock.now() + grace;
  while (!result.empty() && clock.now() < deadline) {
    clock.sleep(terminatePoll);
    result = keepLive(result, world);
  }
  // Liveness is looked up once more here, because the grace may have run out since the last poll
  // and SIGKILL can't be taken back.
  for (pid_t pid : keepLive(result, world)) world.send(pid, SIGKILL);
  result = keepLive(result, world);
  // SIGKILL doesn't remove a process at once, so the list is polled for up to 1000 ms, about 20
  // looks at 50 ms. What remains after that is reported as still live.
  auto killDeadline = clock.now() + killWindow;
  while (!result.empty() && clock.now() < killDeadline) {
    clock.sleep(killPoll);
    result = keepLive(result, world);
  }
  return result;
}

}  // namespace ombrel::StoreClient
