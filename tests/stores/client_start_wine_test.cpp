// A store's client starts in its own bottle through the live start with Debian's Wine: a
// stand-in program in the client's place (it prints its arguments) is started for a game,
// its output lands in the client log, the session is saved and the timeline records the
// spawn. Skipped where wine64 is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/paths.h"
#include "base/shell.h"
#include "bottles/bottle.h"
#include "bottles/bottle_services.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "engine/engine_programs.h"
#include "launch/launch_control.h"
#include "launch/timeline.h"
#include "stores/client_start_live.h"
#include "stores/store_game.h"
#include "support/data_root.h"
#include "support/debian_wine.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

std::string clientLog() {
  auto file = Shell::logFile("gog-client.log");
  return file && fs::exists(*file) ? testing::readFile(*file) : std::string();
}

TEST(RealWineStoreStart, TheClientStartsInItsBottleWithTheGamesRequest) {
  std::string why;
  auto shared = testing::sharedDebianEngine(why);
  if (!shared) GTEST_SKIP() << why;
  testing::TempDataRoot root;
  const fs::path engine = *Paths::runtime("debian-wine");
  ASSERT_TRUE(testing::placeEngine(shared->folder, engine));
  const Bottle bottle(Store::gog);
  ASSERT_TRUE(testing::copyTemplateBottle(bottle.prefix(), why)) << why;
  bottle.markReady();
  fs::create_directories(Paths::tmp());
  const fs::path client = bottle.prefix() / store::clientPath(Store::gog);
  fs::create_directories(client.parent_path());
  fs::copy_file(testing::sourceDir() / "tests/fixtures/pe/linger.exe", client);

  Game game = testing::storeBottleGame(
      LaunchMethod::storeApp(
          {.store = Store::gog, .id = "1207658924", .namespace_ = std::nullopt, .item = {}}),
      std::nullopt, Store::gog);
  game.id = GameID("gog:1207658924");
  game.bottle = BottleID(Store::gog);
  GameLibrary library({game});
  const Preferences preferences;
  Timeline timeline(game.id.rawValue, Store::gog, "debian-wine", Date::now(), Paths::sessionLogs());
  LaunchControl control;

  StoreClient::start(Store::gog, engine, preferences, library, &game, false, &timeline, &control,
                     {});
  EXPECT_EQ(timeline.current().phases.back().name, "client_spawned");
  ASSERT_TRUE(SessionPlan::savedSession(BottleID(Store::gog), SessionPlan::sessionsFile()));

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (clientLog().find("/gameId=1207658924") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  // Windows programs end their lines with CR LF.
  std::string log = clientLog();
  std::erase(log, '\r');
  EXPECT_NE(log.find("Opening GOG Galaxy"), std::string::npos) << log;
  EXPECT_NE(log.find("linger\n/command=runGame\n/gameId=1207658924\n"), std::string::npos) << log;

  Process::start(
      {.executable = EnginePrograms::wineserver(engine),
       .arguments = {"-k"},
       // The bottle's own environment: its server lives under the data root's tmp.
       .environment = bottle.environment(engine, Preferences{}, BottleServices::fromShared())})
      .wait();
}

}  // namespace
}  // namespace ombrel
