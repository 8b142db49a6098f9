// A store-client start through its live steps in a fresh data root: the Wine-side steps of
// the launch world (look, session stop, Windows files, registry imports, the window size,
// the spawn) are recorded stand-ins, while what lands on disk (sessions.json, the client
// log, Battle.net's configuration, the display fix, the warm-up's helper run) is real.
#include "stores/client_start_live.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/error.h"
#include "base/main_queue.h"
#include "base/paths.h"
#include "bottles/bottle.h"
#include "core/paths.h"
#include "core/store_description.h"
#include "engine/engine_programs.h"
#include "graphics/overwatch_settings.h"
#include "stores/battlenet_config.h"
#include "stores/store_client.h"
#include "stores/store_game.h"
#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// Hooks without effect, apart from counting the requests to stop background warm-ups. The counter
// is mutable because the interface's methods are const.
class QuietHooks final : public StoreClientHooks {
 public:
  void askToClose(std::string_view, const BottleID&, const fs::path&, const Preferences&,
                  std::chrono::milliseconds, std::stop_token) const override {}
  void warmUp(const WarmUp&, std::stop_token) const override {}
  void stopBackgroundWarmUps(std::chrono::milliseconds, std::stop_token) const override { ++stops; }
  mutable int stops = 0;
};

// The Wine side of a start, per store so that side-by-side starts don't share answers.
struct FakeWine {
  // Guards everything below, which starts on several threads read and write.
  std::mutex lock;
  std::vector<std::string> calls;
  // Tests fill these two sets to say what runs before a start. The snapshot reports the clients,
  // serverRunning answers from the servers, and a stop removes the store from both.
  std::set<Store> clientsRunning;
  std::set<Store> serversRunning;
  EngineFeatures features;
  // Runs in the middle of a start, after the registry steps and before the spawn, so a test can
  // change something at that point.
  std::function<void()> duringWindowSize;
  struct Spawn {
    fs::path program;
    Shell::Options options;
    std::string log;
    Shell::LaunchOptions launch;
  };
  std::vector<Spawn> spawns;
  std::shared_ptr<QuietHooks> hooks = std::make_shared<QuietHooks>();

  // Takes the lock itself, and std::mutex isn't recursive, so a step has to call this before it
  // locks for its own work.
  void note(const std::string& call) {
    std::scoped_lock guard(lock);
    calls.push_back(call);
  }
  // Empties the list as it reads it, so the next start in a test is compared by its own steps
  // alone.
  std::vector<std::string> takeCalls() {
    std::scoped_lock guard(lock);
    return std::exchange(calls, {});
  }
  Processes::Snapshot snapshot() {
    std::scoped_lock guard(lock);
    Processes::Snapshot result;
    result.clients = clientsRunning;
    return result;
  }

  // Begins with the live world and replaces the steps that would reach Wine or the system. The
  // lambdas hold this object's address, so it must outlive the worlds it hands out.
  LaunchWorld world() {
    LaunchWorld w = LaunchWorld::live();
    // A new gate for each call means that starts with separate worlds don't share one, so it can't
    // be what keeps them in order.
    w.gate = std::make_shared<BottleGate>();
    w.stores = hooks;
    w.snapshot = [this](const GameLibrary&) { return snapshot(); };
    w.look = [this](const Bottle&, const std::optional<Store>&, const fs::path& engine,
                    const GameLibrary&, std::stop_token) {
      note("look");
      return std::pair{SessionPlan::Look{false, false, std::nullopt, {engine, engine, false}},
                       snapshot()};
    };
    w.serverRunning = [this](const Bottle& bottle) {
      std::scoped_lock guard(lock);
      // The dereference relies on the bottle belonging to a store, which holds for the bottles
      // these tests start.
      return serversRunning.contains(*bottle.store());
    };
    w.serverProcess = [](const Bottle&) { return std::optional<fs::path>(); };
    w.features = [this](const fs::path&) {
      std::scoped_lock guard(lock);
      return features;
    };
    w.displayText = [] { return std::string("1 main"); };
    w.stopBottle = [this](const Bottle& bottle, const fs::path&, const Preferences&,
                          std::stop_token) {
      note("stop");
      std::scoped_lock guard(lock);
      // The stop has to show in later answers: once it is done, neither the client nor the server
      // counts as running for this store.
      clientsRunning.erase(*bottle.store());
      serversRunning.erase(*bottle.store());
      return true;
    };
    w.refreshWindowsFiles = [this](const Bottle&, const fs::path&, const Preferences&,
                                   const ProgressCallback&, std::stop_token) { note("refresh"); };
    w.applyRegistry = [this](const RegistryFile&, const Bottle&, const fs::path&,
                             const Preferences&, std::stop_token) {
      note("registry");
      return Registry::Outcome::applied;
    };
    w.appliedEntries = [](const Bottle&) { return std::vector<RegistryFile::Entry>{}; };
    w.applyLiveRegistry = [this](const RegistryFile&, const Bottle&, const fs::path&,
                                 const Preferences&, std::stop_token) { note("store-values"); };
    w.applyLogPixels = [this](const Bottle&, const fs::path&, const Preferences&, std::stop_token) {
      note("window-size");
      // Called with the lock released, so the callback may use this object without a deadlock.
      if (duringWindowSize) duringWindowSize();
    };
    w.updateGraphicsProfile = [this](const RunPair&, const Preferences&, const std::vector<Game>&,
                                     const BottleID&) { note("profile"); };
    w.metalFX = [](const Game&, const RunPair&, bool, bool, const Bottle&) {};
    w.metalFXStaged = [](const Bottle&) { return false; };
    w.spawn = [this](const fs::path& program, const Shell::Options& options, const std::string& log,
                     const Shell::LaunchOptions& launch) {
      note("spawn");
      std::scoped_lock guard(lock);
      spawns.push_back({program, options, log, launch});
      // The caller needs a real process to hold; this one does nothing and ends at once.
      return Process::start({.executable = "/bin/true"});
    };
    return w;
  }
};

class LiveStartTest : public ::testing::Test {
 protected:
  // The engine is an empty folder, which is enough because the spawn is recorded and no engine
  // program is run.
  void SetUp() override {
    Paths::createFolders();
    engine_ = root_ / "runtimes/9.1";
    fs::create_directories(engine_);
  }

  void start(Store store, const Game* game = nullptr, bool install = false,
             std::stop_token stop = {}, const ProgressCallback& progress = {}) {
    // The world is a local, which works because the start has done its steps by the time it
    // returns.
    const LaunchWorld world = wine_.world();
    StoreClient::start(store, engine_, preferences_, library_, game, install, nullptr, nullptr,
                       progress, stop, world);
  }

  nlohmann::json sessions() const {
    // With exceptions turned off, broken JSON gives a discarded value for which contains() is
    // false, so a test fails on its own check instead of on a parse error.
    return nlohmann::json::parse(testing::readFile(SessionPlan::sessionsFile()), nullptr, false);
  }

  // One Windows user in the bottle, as Wine makes it.
  static fs::path windowsUser(Store store) {
    fs::path user = Bottle(store).prefix() / "drive_c/users/player";
    fs::create_directories(user);
    return user;
  }

  // Declared first, so the data root is in place before the other members are built.
  testing::TempDataRoot root_;
  fs::path engine_;
  Preferences preferences_;
  GameLibrary library_;
  FakeWine wine_;
};

TEST_F(LiveStartTest, OpeningAFreshBottleStopsPreparesSavesAndSpawnsTheClient) {
  testing::writeFile(Paths::logs() / "steam-client.log", "an earlier run\n");
  start(Store::steam);

  // The order matters: the session is stopped before the Windows files and the registry are
  // touched, and the client is spawned last, on a bottle that is ready.
  EXPECT_EQ(wine_.takeCalls(),
            (std::vector<std::string>{"look", "profile", "stop", "refresh", "registry",
                                      "store-values", "window-size", "spawn"}));
  // The old log moved aside before the client writes a new one.
  EXPECT_EQ(testing::readFile(Paths::logs() / "steam-client.log.1"), "an earlier run\n");
  ASSERT_TRUE(sessions().contains("steam"));
  EXPECT_TRUE(sessions()["steam"].contains("env"));

  ASSERT_EQ(wine_.spawns.size(), 1u);
  const auto& spawn = wine_.spawns.front();
  EXPECT_EQ(spawn.program, EnginePrograms::wine(engine_));
  // The expected arguments come from the same function the start uses, so this checks the choices
  // passed to it (no game, not silent) and not their text.
  EXPECT_EQ(spawn.options.arguments,
            StoreClient::clientArguments(Store::steam, StoreClient::clientProgram(Store::steam),
                                         nullptr, false, false));
  ASSERT_TRUE(spawn.options.environment.has_value());
  EXPECT_EQ(spawn.options.environment->at("WINEPREFIX"), Bottle(Store::steam).prefix().string());
  EXPECT_EQ(spawn.log, "steam-client.log");
  EXPECT_EQ(spawn.launch.label, "Opening Steam");
  // Appending goes with the log having been moved aside; in the next test, where the client
  // already runs, it is off.
  EXPECT_TRUE(spawn.launch.append);
  // Merely opening the client leaves background warm-ups alone; starting a game stops them, as a
  // later test checks.
  EXPECT_EQ(wine_.hooks->stops, 0);
}

TEST_F(LiveStartTest, AStartWithTheClientRunningAndNothingChangedOnlyTrimsTheLog) {
  // This start saves the session that the second one has to match. Its records are then cleared
  // and the client is marked as running.
  start(Store::steam);
  wine_.takeCalls();
  wine_.spawns.clear();
  wine_.clientsRunning = {Store::steam};
  testing::writeFile(Paths::logs() / "steam-client.log", "client output\n");
  // Removed so that a file left by the first start can't pass for a new move of the log.
  fs::remove(Paths::logs() / "steam-client.log.1");

  start(Store::steam);

  // Compared with a fresh start, "stop" and "window-size" are missing: the saved session still
  // fits, so the running client stays open.
  EXPECT_EQ(wine_.takeCalls(), (std::vector<std::string>{"look", "profile", "refresh", "registry",
                                                         "store-values", "spawn"}));
  EXPECT_FALSE(fs::exists(Paths::logs() / "steam-client.log.1"));
  ASSERT_EQ(wine_.spawns.size(), 1u);
  EXPECT_FALSE(wine_.spawns.front().launch.append);
}

// All the stores share sessions.json. If two starts read the same old content and each wrote it
// back with its own entry, one entry would be lost; several rounds give such an overlap more
// chances to show.
TEST_F(LiveStartTest, SideBySideStartsOfDifferentStoresKeepEverySession) {
  const std::vector<Store> stores{Store::steam, Store::battlenet, Store::battlenetCN,
                                  Store::epic,  Store::gog,       Store::ea};
  for (int round = 0; round < 5; ++round) {
    // Without this, entries from the round before would hide a loss in this one.
    fs::remove(SessionPlan::sessionsFile());
    std::vector<std::jthread> starts;
    for (Store store : stores) starts.emplace_back([this, store] { start(store); });
    // Destroying the threads joins them, so the file is read after the last start has ended. The
    // stop they request on the way reaches nothing, because the lambda takes no token.
    starts.clear();
    const nlohmann::json saved = sessions();
    for (Store store : stores) {
      EXPECT_TRUE(saved.contains(std::string(rawValue(store))))
          << rawValue(store) << " lost in round " << round;
    }
  }
}

TEST_F(LiveStartTest, BattlenetGetsItsConfigurationOnlyWhileItsClientIsClosed) {
  const fs::path config = windowsUser(Store::battlenet) / BattlenetConfig::relativePath;
  wine_.clientsRunning = {Store::battlenet};
  wine_.serversRunning = {Store::battlenet};
  // With a saved session the running client is joined, not stopped.
  start(Store::battlenet);
  // The first start saved the session and may have written the configuration or closed the client.
  // The file is removed and the client marked as running again, so the check below judges the
  // second start alone.
  fs::remove(config);
  wine_.clientsRunning = {Store::battlenet};
  start(Store::battlenet);
  EXPECT_FALSE(fs::exists(config));

  // The session is the same as before and just the client is gone, which is enough for the file to
  // be written.
  wine_.clientsRunning.clear();
  start(Store::battlenet);
  EXPECT_TRUE(BattlenetConfig::isAccelerationOff(std::string_view(testing::readFile(config))));
}

TEST_F(LiveStartTest, TheRestartIsAnnouncedWhenTheClientRunsOnAChangedSession) {
  start(Store::steam);
  nlohmann::json changed = sessions();
  // Any value other than the saved fingerprint will do; it stands for settings that changed after
  // the client was opened.
  changed["steam"]["env"] = "0000000000000000";
  testing::writeFile(SessionPlan::sessionsFile(), changed.dump());
  wine_.clientsRunning = {Store::steam};
  wine_.serversRunning = {Store::steam};
  std::vector<std::string> texts;
  start(Store::steam, nullptr, false, {},
        [&](const std::string& text, std::optional<double>) { texts.push_back(text); });
  EXPECT_EQ(texts, std::vector<std::string>{"Restarting Steam with your new settings"});
  auto restarts = testing::loggedEvents("launch", "session.restart");
  ASSERT_FALSE(restarts.empty());
  // The reason names the session field that differed, here the one altered above.
  EXPECT_EQ(restarts.back()["reasons"], "env");
  // The stop closed the client, so it is started again silently for a play only; the
  // session was saved with the current fingerprint.
  EXPECT_NE(sessions()["steam"]["env"], "0000000000000000");
}

TEST_F(LiveStartTest, ThePreparedStartWarmsUpTheStoresCacheWithTheHelper) {
  // The engine feature and the store's pipelines folder below are what this test gives the warm-up
  // to work with.
  wine_.features = EngineFeatures({std::string(EngineFeature::shaderPackV2)});
  fs::create_directories(Paths::store(Store::steam) / "cache/pipelines");
  const fs::path seen = root_ / "helper-saw";
  const fs::path helper = root_ / "helper";
  // The script writes its first argument to a file, which proves that it was run and shows which
  // folder it was given.
  testing::writeFile(helper, "#!/bin/sh\necho \"$1\" > '" + seen.string() + "'\n");
  // The file has to be executable, as it is started as a program of its own.
  fs::permissions(helper, fs::perms::owner_all);

  const LaunchWorld world = wine_.world();
  // The live steps are built by hand here to put the script in the helper's place, which the
  // fixture's start() has no parameter for.
  StoreClient::LiveStart live{.store = Store::steam,
                              .install = false,
                              .preferences = preferences_,
                              .library = library_,
                              .progress = {},
                              .stop = {},
                              .world = world,
                              .helper = helper};
  StoreClient::LiveClientStart steps(live);
  StoreClient::start(Store::steam, engine_, nullptr, false, nullptr, steps);

  // The file is read right after the start, without waiting, so the warm-up must be over by then.
  // The line break comes from echo.
  EXPECT_EQ(testing::readFile(seen), Paths::store(Store::steam).string() + "\n");
  EXPECT_TRUE(fs::exists(Paths::logs() / "steam-shader-warmup.log"));
  EXPECT_EQ(wine_.spawns.size(), 1u);
}

TEST_F(LiveStartTest, ACancelledStartLeavesSessionsUnwrittenAndTheClientUnstarted) {
  std::stop_source cancel;
  wine_.duringWindowSize = [&] { cancel.request_stop(); };
  wine_.features = EngineFeatures({std::string(EngineFeature::shaderPackV2)});
  EXPECT_THROW(start(Store::steam, nullptr, false, cancel.get_token()), CancellationError);
  // A saved entry would let the next start match a session whose client was never opened.
  EXPECT_FALSE(fs::exists(SessionPlan::sessionsFile()));
  EXPECT_TRUE(wine_.spawns.empty());
}

TEST_F(LiveStartTest, APlayStopsBackgroundWarmUpsAndStartsTheClientSilently) {
  Game game = testing::storeBottleGame(LaunchMethod::steam(220));
  library_ = GameLibrary({game});
  start(Store::steam, &game);
  // One request for one play, against none when the client is merely opened.
  EXPECT_EQ(wine_.hooks->stops, 1);
  ASSERT_EQ(wine_.spawns.size(), 1u);
  const auto& arguments = wine_.spawns.front().options.arguments;
  // The client was not running: the game starts silently.
  EXPECT_NE(std::find(arguments.begin(), arguments.end(), "-silent"), arguments.end());
}

TEST_F(LiveStartTest, TheGraphicsProfileIsWrittenOnTheMainThread) {
  auto queue = std::make_shared<ManualMainQueue>();
  LaunchWorld world = wine_.world();
  // Work put on this queue waits until a thread drains it, which lets the test decide that its own
  // thread plays the main one.
  world.mainQueue = queue;
  // A default id stands for no thread, so the comparison at the end also fails if the profile step
  // was never run.
  std::thread::id profileThread;
  world.updateGraphicsProfile = [&](const RunPair&, const Preferences&, const std::vector<Game>&,
                                    const BottleID&) {
    profileThread = std::this_thread::get_id();
  };
  std::atomic<bool> done = false;
  std::exception_ptr failed;
  std::jthread starting([&] {
    try {
      StoreClient::start(Store::steam, engine_, preferences_, library_, nullptr, false, nullptr,
                         nullptr, {}, {}, world);
    } catch (...) {
      // An exception leaving the thread would end the process, so it is carried over and thrown
      // again after the join.
      failed = std::current_exception();
    }
    // Set after the try block, so a failed start ends the loop below as well.
    done = true;
  });
  // Joining before this loop could hang, since the start may be waiting for work that runs in
  // drain(). The short timeout lets the loop notice the end even when no work arrives.
  while (!done) {
    queue->waitForWork(std::chrono::milliseconds(20));
    queue->drain();
  }
  starting.join();
  if (failed) std::rethrow_exception(failed);
  EXPECT_EQ(profileThread, std::this_thread::get_id());
  EXPECT_EQ(wine_.spawns.size(), 1u);
}

// Matches by code and by program name, and asks for the display settings hook. The name serves the
// running check too: a process called Overwatch.exe holds the fix back.
TuningProfile overwatchProfile() {
  TuningProfile profile;
  profile.match.battlenetCodes = {"Pro"};
  profile.match.exeNames = {"Overwatch.exe"};
  profile.hooks = {TuningProfile::Hook::overwatchDisplaySettings};
  return profile;
}

TEST_F(LiveStartTest, TheDisplayFixIsWrittenForAnInstallUnlessTheGameRuns) {
  Game game = testing::storeBottleGame(LaunchMethod::battlenet("Pro"), overwatchProfile(),
                                       Store::battlenet);
  game.bottle = BottleID::battlenet();
  const fs::path settings = windowsUser(Store::battlenet) / OverwatchSettings::settingsPath;
  preferences_.fullscreenWidth = 1920;
  preferences_.fullscreenHeight = 1080;

  start(Store::battlenet, &game, true);
  const std::string text = testing::readFile(settings);
  EXPECT_NE(text.find("[Render.13]"), std::string::npos);

  // A program of the profile already runs in the bottle: its file is left alone.
  fs::remove(settings);
  const LaunchWorld base = wine_.world();
  LaunchWorld world = base;
  world.look = [&](const Bottle&, const std::optional<Store>&, const fs::path& engine,
                   const GameLibrary&, std::stop_token) {
    Processes::Snapshot running;
    // The process name and the bottle both fit the game being installed; the number is just a
    // process id.
    running.programs = {{4242, "Overwatch.exe", BottleID::battlenet()}};
    return std::pair{SessionPlan::Look{false, false, std::nullopt, {engine, engine, false}},
                     running};
  };
  StoreClient::start(Store::battlenet, engine_, preferences_, library_, &game, true, nullptr,
                     nullptr, {}, {}, world);
  EXPECT_FALSE(fs::exists(settings));
}

TEST(DisplayFixSize, TheGamesCanvasAndUpscalingShapeTheStoredSize) {
  Preferences preferences;
  preferences.fullscreenWidth = 2560;
  preferences.fullscreenHeight = 1440;
  // Hands the size back unchanged, so the results show the canvas and upscaling rules alone.
  auto identity = [](std::int64_t width, std::int64_t height) { return Resolution{width, height}; };
  Game game = testing::storeBottleGame(LaunchMethod::battlenet("Pro"));
  EXPECT_EQ(StoreClient::displayFixSize(game, preferences, EngineFeatures(), identity),
            (Resolution{2560, 1440}));

  // The game's own canvas takes the place of the 2560 by 1440 from the preferences.
  game.settings.canvasSize = "1920x1080";
  EXPECT_EQ(StoreClient::displayFixSize(game, preferences, EngineFeatures(), identity),
            (Resolution{1920, 1080}));

  // Upscaling only counts where the engine offers it.
  game.settings.upscaling = Upscaling::performance;
  EXPECT_EQ(StoreClient::displayFixSize(game, preferences, EngineFeatures(), identity),
            (Resolution{1920, 1080}));
  // With the feature present, performance upscaling halves each side of the canvas: 1920 by 1080
  // becomes 960 by 540.
  EXPECT_EQ(StoreClient::displayFixSize(
                game, preferences, EngineFeatures({std::string(EngineFeature::metalFX)}), identity),
            (Resolution{960, 540}));
}

}  // namespace
}  // namespace ombrel
