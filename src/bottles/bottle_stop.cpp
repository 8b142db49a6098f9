#include "bottles/bottle_stop.h"

#include "base/error.h"
#include "bottles/bottle.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/store.h"
#include "engine/engine_programs.h"

namespace ombrel::BottleSession {

namespace fs = std::filesystem;

bool stop(const Bottle& bottle, const fs::path& engine, const Preferences& preferences,
          const BottleServices& services, std::stop_token stop, const ProgramRunner& run) {
  const fs::path wine = EnginePrograms::wine(engine);
  const fs::path wineserver = EnginePrograms::wineserver(engine);
  const Shell::Environment environment = bottle.environment(engine, preferences, services);
  const std::string name = bottle.displayName();
  const std::string title = "Closing " + name;
  const std::string id = bottle.id.rawValue();
  auto program = [&](const fs::path& path, std::vector<std::string> arguments,
                     std::string_view suffix, std::chrono::milliseconds timeout) {
    return ProgramRun{path, std::move(arguments), environment, id + std::string(suffix), timeout,
                      title};
  };

  bool clean = true;
  try {
    if (bottle.serverRunning()) {
      try {
        run(program(wine, {"wineboot.exe", "--end-session", "--shutdown"}, "-end-session.log",
                    endSessionTimeout),
            stop);
      } catch (const OmbrelError& error) {
        if (error.code() != IssueCode::stepTimedOut) throw;
        clean = false;
        try {
          run(program(wine, {"wineboot.exe", "--end-session", "--shutdown", "--force"},
                      "-end-session.log", forcedEndTimeout),
              stop);
        } catch (const OmbrelError& again) {
          // A forced end that runs out of time too is left to the server kill and wait.
          if (again.code() != IssueCode::stepTimedOut) throw;
        }
      }
    }
    run(program(wineserver, {"-k"}, "-stop.log", killTimeout), stop);
  } catch (const CancellationError&) {
    // Stopped halfway, the session is still ended: a server left running keeps every Windows
    // program of the bottle running with it. The kill is bounded and not stopped itself.
    try {
      run(program(wineserver, {"-k"}, "-stop.log", killTimeout), {});
    } catch (const std::exception&) {
      // Cancelled all the same; the kill's own failure changes nothing for the caller.
    }
    throw;
  }
  const std::int32_t status =
      run(program(wineserver, {"-w"}, "-stop-wait.log", stopWaitTimeout), stop);
  if (status == 0 && !bottle.serverRunning()) return clean;
  throw OmbrelError(name + " didn’t close. Quit it from its window and try again.",
                    IssueCode::storeDidntClose);
}

bool shutDownSteam(const Bottle& bottle, const fs::path& engine, const Preferences& preferences,
                   const BottleServices& services, std::stop_token stop, const ProgramRunner& run) {
  if (bottle.id != BottleID(Store::steam) || !bottle.serverRunning()) return false;
  const fs::path client = Paths::bottle(bottle.id) / store::clientPath(Store::steam);
  run(ProgramRun{EnginePrograms::wine(engine),
                 {client.string(), "-shutdown"},
                 bottle.environment(engine, preferences, services),
                 bottle.id.rawValue() + "-client-exit.log",
                 clientExitTimeout,
                 "Closing " + bottle.displayName()},
      stop);
  return true;
}

}  // namespace ombrel::BottleSession
