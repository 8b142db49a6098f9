// Ending a bottle's session over real Wine when the end is stopped halfway, as when the
// player quits the app while a store's session closes: a Windows program lingers in a copy
// of the template bottle, the end is stopped while Wine's graceful end runs, and nothing of
// the bottle's session is left running. Skipped where wine64 is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stop_token>

#include "base/error.h"
#include "base/shell.h"
#include "bottles/bottle.h"
#include "bottles/bottle_services.h"
#include "bottles/bottle_stop.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "engine/engine_programs.h"
#include "engine_doubles.h"
#include "support/data_root.h"
#include "support/debian_wine.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

TEST(BottleStopOverWine, StoppedWhileTheSessionClosesItStillEnds) {
  testing::TempDataRoot root;
  Paths::createFolders();
  const Bottle bottle(BottleID::games());
  std::string why;
  const std::optional<testing::DebianEngine> shared =
      testing::placedDebianEngineAndBottle(bottle.prefix(), why);
  if (!shared) GTEST_SKIP() << why;
  const fs::path engine = shared->folder;
  const Preferences preferences;
  const BottleServices services = BottleServices::fromShared();

  Process lingering = Shell::launch(
      EnginePrograms::wine(engine),
      {.arguments = {(testing::sourceDir() / "tests/fixtures/pe/linger.exe").string(), "600"},
       .environment = bottle.environment(engine, preferences, services)},
      "linger.log");
  // Its first line, after the log's header that names it too.
  ASSERT_TRUE(testing::within(
      [&] {
        const std::string log = testing::readFile(*Shell::logFile("linger.log"));
        return log.find("\nlinger\r\n") != std::string::npos ||
               log.find("\nlinger\n") != std::string::npos;
      },
      std::chrono::minutes(2)))
      << testing::readFile(*Shell::logFile("linger.log"));
  ASSERT_TRUE(bottle.serverRunning());

  // The stop comes once Wine's graceful end has started.
  std::stop_source quitting;
  const ProgramRunner run = [&](const ProgramRun& program, std::stop_token stop) {
    if (program.arguments.size() > 1 && program.arguments[1] == "--end-session")
      quitting.request_stop();
    return shellRunner()(program, std::move(stop));
  };
  EXPECT_THROW(BottleSession::stop(bottle, engine, preferences, services, quitting.get_token(), run),
               CancellationError);

  EXPECT_TRUE(testing::within([&] { return !lingering.isRunning(); }))
      << "the Windows program outlived its bottle's session";
  EXPECT_TRUE(testing::within([&] { return !bottle.serverRunning(); }))
      << "the bottle's Wine server is still running";
  EXPECT_TRUE(testing::within([&] { return testing::wineProcessesBelow(root.path()).empty(); }))
      << testing::wineProcessesBelow(root.path()).size() << " Wine processes left";
  testing::endBottleSessions(root.path());
}

}  // namespace
}  // namespace ombrel
