/*
 * Ties a pending tuning session's plan to the environment variables a bottle is launched with. The
 * fixture writes a plan to the plan file; the service reads it back and gives one set of entries
 * for the plan's bottle and another for its game. The first two tests ask the service directly.
 * The last goes through Bottle, with the service placed in its BottleServices, and compares the
 * environment before, during and after the session.
 */
#include "play/tuning_environment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "bottles/bottle.h"
#include "bottles/bottle_services.h"
#include "core/catalog.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "model/tuning_sessions.h"
#include "support/data_root.h"
#include "support/game_builder.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

class TuningEnvironment : public ::testing::Test {
 protected:
  // Writes the plan to its file and not into the service, so a test sees it only through load() or
  // a launch.
  void plan(std::string game, std::string bottle, fs::path raw) {
    TuningSession::Plan::save(TuningSession::Plan{.game = std::move(game),
                                                  .bottle = std::move(bottle),
                                                  .raw = std::move(raw),
                                                  .startedAt = Date{1000}},
                              TuningSession::Plan::file());
  }

  // Declared before the service, so the data root is set up first and torn down last.
  testing::TempDataRoot root;
  LiveTuningSessionService service;
};

TEST_F(TuningEnvironment, TheSessionsBottleLogsWinesChannelsAndItsGameLogsThePipelineCache) {
  EXPECT_FALSE(service.load());
  plan("user:1", "games", "/data/logs/tuning/user-1-20010101-000000/");
  const std::optional<TuningSessionPlan> pending = service.load();
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->game, GameID{"user:1"});
  EXPECT_EQ(pending->bottle, "games");

  // Wine reads WINEDEBUG, nothing of another engine's logging.
  EXPECT_EQ(service.environment(pending, BottleID::games()),
            (EnvironmentMap{
                {"WINEDEBUG", "-all,err+all,warn+d3d_perf,warn+d3d_shader,+fps,+timestamp,+pid"}}));
  EXPECT_EQ(service.planEnvironment(*pending, GameID{"user:1"}),
            (EnvironmentMap{{"OMBREL_PIPELINE_CACHE_LOG",
                             "/data/logs/tuning/user-1-20010101-000000/pipeline-cache"}}));
}

TEST_F(TuningEnvironment, NoEntriesOutsideTheSession) {
  const TuningSessionPlan own{.game = GameID{"user:1"}, .folder = "/raw", .bottle = "games"};
  struct Case {
    const char* name;
    std::optional<TuningSessionPlan> plan;
    BottleID bottle;
    GameID game;
    bool bottleEntries;
    bool gameEntries;
  };
  // Same game and bottle as the matching plan, so the folder alone decides: a relative one gives
  // no entries, neither the bottle's nor the game's.
  TuningSessionPlan relative = own;
  relative.folder = "logs/tuning/raw";
  const std::vector<Case> cases{
      {"its own", own, BottleID::games(), GameID{"user:1"}, true, true},
      {"another bottle, another game", own, BottleID::steam(), GameID{"user:2"}, false, false},
      {"a relative folder", relative, BottleID::games(), GameID{"user:1"}, false, false},
      {"no plan", std::nullopt, BottleID::games(), GameID{"user:1"}, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!service.environment(c.plan, c.bottle).empty(), c.bottleEntries) << c.name;
    // planEnvironment() is given a plan and not an optional, so the case without one can be asked
    // only through environment().
    if (c.plan) {
      EXPECT_EQ(!service.planEnvironment(*c.plan, c.game).empty(), c.gameEntries) << c.name;
    }
  }
}

TEST_F(TuningEnvironment, AGameLaunchedInTheBottleCarriesTheEngineLogsWhileTheSessionIsPending) {
  // Set through a static call, so it isn't bound to any object of this test; the nullptr on the
  // last line takes it out again.
  Catalog::setProvider([] { return std::make_shared<const std::vector<TuningProfile>>(); });
  const fs::path engine = Paths::runtime("1.0").value();
  fs::create_directories(engine);
  std::ofstream(engine / "runtime.json")
      << nlohmann::json{{"version", "1.0"}, {"files", nlohmann::json::object()}, {"features", {}}}
             .dump();
  BottleServices services = BottleServices::fromShared();
  services.tuning = std::make_shared<const LiveTuningSessionService>();
  Bottle bottle(BottleID::games());
  bottle.controllerList = std::nullopt;
  const Game game = testing::gameWith({.id = GameID{"user:1"}, .mainExe = "game.exe"});

  const Bottle::Environment before =
      bottle.launchEnvironment(engine, Preferences(), game, services);
  EXPECT_EQ(before.at("WINEDEBUG"), "-all,err+module");
  plan("user:1", "games", root / "logs/tuning/user-1");
  const Bottle::Environment during =
      bottle.launchEnvironment(engine, Preferences(), game, services);
  EXPECT_EQ(during.at("WINEDEBUG"), LiveTuningSessionService::wineDebug);
  EXPECT_EQ(during.at("OMBREL_PIPELINE_CACHE_LOG"),
            (root / "logs/tuning/user-1/pipeline-cache").string());
  EXPECT_EQ(bottle.playEnvironment(engine, Preferences(), {}, services).at("WINEDEBUG"),
            during.at("WINEDEBUG"));
  // Saving no plan ends the session. The whole map must then equal the earlier one, so neither the
  // cache log's entry nor the longer WINEDEBUG may stay behind.
  TuningSession::Plan::save(std::nullopt, TuningSession::Plan::file());
  EXPECT_EQ(bottle.launchEnvironment(engine, Preferences(), game, services), before);
  Catalog::setProvider(nullptr);
}

}  // namespace
}  // namespace ombrel
