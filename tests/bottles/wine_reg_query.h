// Reads a bottle's registry back through the real engine, for the real-Wine tests.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "base/shell.h"
#include "bottles/bottle.h"
#include "bottles/bottle_services.h"
#include "core/preferences.h"
#include "engine/engine_programs.h"
#include "support/test_support.h"

namespace ombrel::testing {

// reg.exe query's output for a key of the bottle, once the bottle's server has written
// everything out.
inline std::string regQuery(const Bottle& bottle, const std::filesystem::path& engine,
                            const std::string& key) {
  const std::string log = bottle.id.rawValue() + "-query.log";
  std::filesystem::remove(Shell::logFile(log).value());
  Shell::Options options{
      .arguments = {"reg.exe", "query", key, "/s"},
      .environment = bottle.environment(engine, Preferences{}, BottleServices::fromShared())};
  Shell::run(EnginePrograms::wine(engine), options, log, std::chrono::seconds(60), "Reading");
  Shell::run(EnginePrograms::wineserver(engine),
             {.arguments = {"-w"}, .environment = options.environment},
             bottle.id.rawValue() + "-query-wait.log", std::chrono::seconds(30), "Reading");
  return readFile(Shell::logFile(log).value());
}

}  // namespace ombrel::testing
