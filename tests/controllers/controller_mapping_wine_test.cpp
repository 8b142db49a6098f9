// A game started in a real bottle with Debian's Wine gets the path of the app's extra
// controller mappings in its environment, where the engine's SDL reads it. Skipped where
// wine64 is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/paths.h"
#include "bottles/bottle.h"
#include "bottles/bottle_environment.h"
#include "bottles/bottle_services.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "launch/direct_launcher.h"
#include "launch/processes.h"
#include "support/data_root.h"
#include "support/debian_wine.h"
#include "support/game_builder.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// Reads the environment Linux exposes for a process, a run of NAME=value entries separated by NUL
// bytes. A process that has already gone gives an empty read and so nullopt, which the caller
// treats as "not yet".
std::optional<std::string> environmentValue(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string all = text.str();
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    // The last entry may lack its closing NUL; it then runs to the end of the text.
    if (end == std::string::npos) end = all.size();
    std::string entry = all.substr(start, end - start);
    // Matching with the equals sign included keeps a longer variable name that merely starts the
    // same from being taken.
    if (entry.rfind(name + "=", 0) == 0) return entry.substr(name.size() + 1);
    start = end + 1;
  }
  return std::nullopt;
}

TEST(RealWineControllerMapping, TheGamesProcessNamesTheShippedMappingFile) {
  std::string why;
  auto shared = testing::sharedDebianEngine(why);
  if (!shared) GTEST_SKIP() << why;
  const std::optional<fs::path>& shipped = ControllerMapping::resourceFile();
  // Must stop the test here, since the path is dereferenced at the end.
  ASSERT_TRUE(shipped) << "the app carries resources/gamecontrollerdb.txt";

  // Declared ahead of the paths and the bottle, so it is destroyed after them.
  testing::TempDataRoot root;
  const fs::path engine = *Paths::runtime("debian-wine");
  const Bottle bottle(BottleID::games());
  ASSERT_TRUE(testing::placeEngine(shared->folder, engine));
  ASSERT_TRUE(testing::copyTemplateBottle(bottle.prefix(), why)) << why;
  bottle.markReady();
  fs::create_directories(Paths::tmp());
  const std::string inBottle = "drive_c/Games/Linger/linger.exe";
  fs::create_directories((bottle.prefix() / inBottle).parent_path());
  fs::copy_file(testing::sourceDir() / "tests/fixtures/pe/linger.exe", bottle.prefix() / inBottle);

  Game game = testing::gameWith(
      {.id = GameID{"user:linger"},
       .title = "Linger",
       .bottle = BottleID::games(),
       .launch = LaunchMethod::direct(DirectLaunch{HostPath::inBottle(inBottle), {"20"}}),
       .mainExe = "linger.exe",
       .processNames = {"linger.exe"}});
  GameLibrary library({game});
  DirectLauncher::start(game, library, engine, Preferences{}, nullptr, nullptr, {}, {},
                        LaunchWorld::live());

  std::optional<std::string> seen;
  // A steady clock keeps the two-minute limit unaffected by changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!seen && std::chrono::steady_clock::now() < deadline) {
    Processes::Snapshot now = Processes::snapshot(library);
    if (auto pids = now.gamePIDs.find(game.id.rawValue); pids != now.gamePIDs.end()) {
      // A game may have several processes, and one can exit between the snapshot and the read. The
      // first that shows the variable settles it; otherwise the next round takes a new snapshot.
      for (pid_t pid : pids->second) {
        seen = environmentValue(pid, "SDL_GAMECONTROLLERCONFIG_FILE");
        if (seen) break;
      }
    }
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_TRUE(seen) << "the game's process never showed the variable";
  // Compares resolved paths, so links or dot segments do not matter.
  EXPECT_EQ(fs::weakly_canonical(*seen), fs::weakly_canonical(*shipped));

  // Ends what still runs in this bottle. The bottle's own environment is passed because wineserver
  // finds its server by prefix, and the wait lets it finish before the temporary folder goes.
  Process::start({.executable = engine / "bin/wineserver",
                  .arguments = {"-k"},
                  .environment = bottle.environment(engine, Preferences{}, BottleServices::fromShared())})
      .wait();
}

}  // namespace
}  // namespace ombrel
