// The sequence of a direct start with every outside step faked: joining, restarting and
// preparing a bottle's session, the errors that end a start early, and what is spawned.
#include "launch/direct_launcher.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/brand.h"
#include "base/error.h"
#include "base/paths.h"
#include "core/bookmark.h"
#include "core/paths.h"
#include "graphics/game_environment.h"
#include "launch/placement_world.h"
#include "platform/game_mode.h"
#include "platform/removable_drives.h"
#include "bottles/metalfx_staging.h"
#include "bottles/fake_bottle_services.h"
#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// The launch brings its own "-own" argument, and the parameter is the player's text from the
// settings. Keeping them apart lets a test check the order in which the two are joined.
Game directGame(std::string arguments = "") {
  Game game = Processes::game("user:shooter", BottleID::games(), {});
  game.title = "Shooter";
  game.launch = LaunchMethod::direct(
      DirectLaunch{HostPath::inBottle("drive_c/Games/Shooter/shooter.exe"), {"-own"}});
  game.mainExe = "shooter.exe";
  game.processNames = {"shooter.exe"};
  game.state = InstallState::installed();
  game.settings = EffectiveSettings::merge(GameSettings::Defaults());
  game.settings.arguments = std::move(arguments);
  return game;
}

// Does nothing for the store clients except note how long each request to stop background warm-ups
// may wait. The list is mutable because the interface's methods are const.
class CountingHooks final : public StoreClientHooks {
 public:
  void askToClose(std::string_view, const BottleID&, const fs::path&, const Preferences&,
                  std::chrono::milliseconds, std::stop_token) const override {}
  void warmUp(const WarmUp&, std::stop_token) const override {}
  void stopBackgroundWarmUps(std::chrono::milliseconds wait, std::stop_token) const override {
    waits.push_back(wait);
  }
  mutable std::vector<std::chrono::milliseconds> waits;
};

// Stands in for what a start touches outside the launcher. Steps that act add their name to calls,
// so a test can compare the exact order, while plain questions are answered silently from the
// fields below. The functions capture this object's address, so it must stay in place for as long
// as a LaunchWorld made from it is in use.
struct FakeWorld {
  std::vector<std::string> calls;
  // The first flag says the bottle is busy. With the engine left empty, the look step fills in the
  // engine the start asked for.
  SessionPlan::Look look{false, false, std::nullopt, {}};
  // The snapshot taken after the look. A test fills it to show a program that appeared in between.
  Processes::Snapshot fresh;
  bool serverRunning = false;
  // The engine folder that the running Wine server belongs to, or nothing when none is known.
  std::optional<fs::path> lockHolder{};
  bool ready = true;
  fs::path spawnedProgram{};
  // Runs inside the Game Mode step, the last one before the spawn, so a test can change something
  // at that very moment.
  std::function<void()> duringGameMode;
  std::optional<Shell::Options> spawned;
  std::string spawnedLog;
  std::shared_ptr<CountingHooks> hooks = std::make_shared<CountingHooks>();

  // Makes a new world with a gate of its own on each call. The functions read the fields when they
  // are called and not when they are made, so a test can change a field afterwards and still be
  // heard. Tests that need a different answer replace single functions in the returned copy.
  LaunchWorld world() {
    LaunchWorld w;
    w.gate = std::make_shared<BottleGate>();
    w.stores = hooks;
    w.compat = CompatArguments::shared();
    w.snapshot = [this](const GameLibrary&) { return fresh; };
    w.look = [this](const Bottle&, const std::optional<Store>&, const fs::path& engine,
                    const GameLibrary&, std::stop_token) {
      // Works on a copy, so that the engine filled in for one start doesn't stay behind for the
      // next.
      SessionPlan::Look result = look;
      if (result.engine.used.empty()) result.engine = {engine, engine, false};
      calls.push_back("look");
      return std::pair{result, fresh};
    };
    w.serverRunning = [this](const Bottle&) { return serverRunning; };
    w.serverProcess = [this](const Bottle&) { return lockHolder; };
    w.isReady = [this](const Bottle&) { return ready; };
    w.prepareBottle = [this](const Bottle&, const fs::path&, const Preferences&,
                             const ProgressCallback&,
                             std::stop_token) { calls.push_back("setup"); };
    w.features = [](const fs::path&) { return EngineFeatures(); };
    w.bottleEnvironment = [](const Bottle&, const fs::path&, const Preferences&) {
      return LaunchWorld::Environment{{"WINEPREFIX", "/p"}};
    };
    w.launchEnvironment = [](const Bottle&, const fs::path&, const Preferences&, const Game&) {
      return LaunchWorld::Environment{{"WINEPREFIX", "/p"}, {"GAME", "1"}};
    };
    // Returns the same single value whatever the arguments, so two starts in a row want the same
    // registry and the second finds nothing changed.
    w.registryFile = [](const Bottle&, const std::vector<Game>&, const EngineFeatures&,
                        const Preferences&) {
      RegistryFile file;
      file.set("HKEY_CURRENT_USER\\Software\\Wine", "A", RegistryFile::Value::string("1"));
      return file;
    };
    w.liveRegistryFile = [](const Bottle&, const std::vector<Game>&, const EngineFeatures&,
                            const Preferences&) { return RegistryFile(); };
    w.logPixels = [](const Bottle&, const Preferences&, const EngineFeatures&) { return 96; };
    w.displayText = [] { return std::string("1 main"); };
    w.stopBottle = [this](const Bottle&, const fs::path&, const Preferences&, std::stop_token) {
      calls.push_back("stop");
      return true;
    };
    w.refreshWindowsFiles = [this](const Bottle&, const fs::path&, const Preferences&,
                                   const ProgressCallback&,
                                   std::stop_token) { calls.push_back("refresh"); };
    w.applyRegistry = [this](const RegistryFile&, const Bottle&, const fs::path&,
                             const Preferences&, std::stop_token) {
      calls.push_back("registry");
      return Registry::Outcome::applied;
    };
    w.appliedEntries = [](const Bottle&) { return std::vector<RegistryFile::Entry>{}; };
    w.applyLiveRegistry = [this](const RegistryFile&, const Bottle&, const fs::path&,
                                 const Preferences&, std::stop_token) { calls.push_back("live"); };
    w.applyLogPixels = [this](const Bottle&, const fs::path&, const Preferences&, std::stop_token) {
      calls.push_back("logpixels");
    };
    w.updateGraphicsProfile = [this](const RunPair&, const Preferences&, const std::vector<Game>&,
                                     const BottleID&) { calls.push_back("profile"); };
    w.metalFX = [this](const Game&, const RunPair&, bool, bool, const Bottle&) {
      calls.push_back("metalfx");
    };
    w.metalFXStaged = [](const Bottle&) { return false; };
    w.noteGameMode = [this](const Game&, const std::map<std::string, std::string>&) {
      calls.push_back("gamemode");
      if (duringGameMode) duringGameMode();
    };
    // Keeps what would have been started and runs /bin/true in its place, so the launcher gets a
    // real process that ends at once.
    w.spawn = [this](const fs::path& executable, const Shell::Options& options,
                     const std::string& log, const Shell::LaunchOptions&) {
      calls.push_back("spawn");
      spawnedProgram = executable;
      spawned = options;
      spawnedLog = log;
      return Process::start({.executable = "/bin/true"});
    };
    w.sessionsFile = [] { return SessionPlan::sessionsFile(); };
    return w;
  }
};

// Records the owner and whether others were running instead of touching files. Staging reports
// false, as nothing was staged.
class RecordingStaging final : public MetalFXStaging {
 public:
  void release(const fs::path& prefix, const fs::path&) const override {
    releases.push_back(prefix);
  }
  bool stage(const fs::path&, const fs::path&, const std::string& owner,
             bool othersRunning) const override {
    stagings.emplace_back(owner, othersRunning);
    return false;
  }
  mutable std::vector<fs::path> releases;
  mutable std::vector<std::pair<std::string, bool>> stagings;
};

// Gives each test a data root of its own, an installed program in the games bottle, and a fake
// world whose fields the test sets before it calls start.
class DirectStart : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program has to exist on disk before a start, or the launcher would end with a missing
    // program before it reached the steps under test.
    program = Paths::bottle(BottleID::games()) / "drive_c/Games/Shooter/shooter.exe";
    testing::writeFile(program, "MZ");
  }

  // The library holds just this game. The timeline and the control belong to the fixture, so two
  // starts in one test share them.
  void start(const Game& game, std::stop_token stop = {}) {
    DirectLauncher::start(game, GameLibrary({game}), engine, Preferences{}, timeline.get(),
                          &control, {}, stop, fake.world());
  }

  // Declared first because members are built in this order: the engine's path and the timeline's
  // log folder below both rely on the data root being in place.
  testing::TempDataRoot root;
  fs::path engine = root / "runtimes/1.3";
  fs::path program;
  FakeWorld fake;
  LaunchControl control;
  std::unique_ptr<Timeline> timeline =
      std::make_unique<Timeline>("user:shooter", std::nullopt, "1.3", Date::now(),
                                 Paths::sessionLogs(), Timeline::Machine{"a", "b", "c"});
};

// Without a saved session the launcher can't tell what state the bottle was left in, so it stops
// the bottle before refreshing files and importing the registry. The text size is set only on this
// path. Once the game has been spawned, a session is on record for the next start to compare with.
TEST_F(DirectStart, AFirstStartStopsRefreshesImportsAndSetsTheTextSizeInOrder) {
  start(directGame());
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"look", "stop", "refresh", "registry", "live",
                                                  "logpixels", "profile", "gamemode", "spawn"}));
  EXPECT_TRUE(SessionPlan::savedSession(BottleID::games(), SessionPlan::sessionsFile()));
  EXPECT_EQ(testing::loggedEvents("launch", "session.restart").size(), 1u);
  auto phases = timeline->current().phases;
  // The list must have exactly four phases, although the first one isn't looked at more closely.
  ASSERT_EQ(phases.size(), 4u);
  EXPECT_EQ(phases[1].name, "session");
  EXPECT_EQ(phases[1].stop, true);
  EXPECT_EQ(phases[2].name, "store_stopped");
  EXPECT_EQ(phases[3].name, "client_spawned");
  EXPECT_EQ(timeline->current().engineUsed, "1.3");
  ASSERT_TRUE(control.session());
  EXPECT_FALSE(control.session()->busy);
  // Checked before the second start, which uses the same hooks and could add a wait of its own.
  EXPECT_EQ(fake.hooks->waits, std::vector<std::chrono::milliseconds>{std::chrono::seconds(5)});

  // The next start with nothing changed and the server up joins as it is.
  fake.calls.clear();
  // Both conditions are needed to join: the session saved by the first start still matches, and
  // the server now counts as running. The second list differs from the first by lacking the stop
  // and the text size.
  fake.serverRunning = true;
  start(directGame());
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"look", "refresh", "registry", "live", "profile",
                                                  "gamemode", "spawn"}));
}

// The registry can't always be imported while a session runs. The launcher must then go on with
// the entries that are really in effect, here "A" as "0", though the game's settings ask for "1".
TEST_F(DirectStart, WaitingForTheRunningSessionKeepsWhatWasImportedBefore) {
  RegistryFile earlier;
  earlier.set("HKEY_CURRENT_USER\\Software\\Wine", "A", RegistryFile::Value::string("0"));
  LaunchWorld world = fake.world();
  // Answers as if the import had to wait, so nothing new reaches the bottle in either of the two
  // calls that follow.
  world.applyRegistry = [](const RegistryFile&, const Bottle&, const fs::path&,
                           const Preferences&,
                           std::stop_token) { return Registry::Outcome::waitingForIdle; };
  world.appliedEntries = [&](const Bottle&) { return earlier.entries(); };
  // The fake ignores its arguments, so empty ones will do. The file holds "A" as "1", the value
  // that has to wait.
  RegistryFile wanted = fake.world().registryFile(Bottle(BottleID::games()), {}, {}, {});

  EXPECT_EQ(DirectLauncher::applyRegistry(wanted, Bottle(BottleID::games()), engine, {}, {},
                                          world),
            earlier);
  EXPECT_EQ(testing::loggedEvents("launch", "registry.waiting").size(), 1u);

  // The session saved after the start records the entries in effect, not the wanted ones.
  DirectLauncher::start(directGame(), GameLibrary({directGame()}), engine, Preferences{},
                        timeline.get(), &control, {}, {}, world);
  auto saved = SessionPlan::savedSession(BottleID::games(), SessionPlan::sessionsFile());
  ASSERT_TRUE(saved);
  // If the wanted "1" were saved here, a later start comparing against the saved session would
  // take it for imported and see nothing left to do.
  EXPECT_EQ(saved->at("reg"), Session::registryLines(earlier).value());
  EXPECT_NE(saved->at("reg"), Session::registryLines(wanted).value());
}

// Live values are an extra step after the main import, so an exception there must not cost the
// player the start. It gets an event name of its own, and the last check makes sure it isn't also
// logged as a failure of the main import.
TEST_F(DirectStart, AFailedLiveRegistryStepIsLoggedAsSuchAndTheStartGoesOn) {
  LaunchWorld world = fake.world();
  world.applyLiveRegistry = [](const RegistryFile&, const Bottle&, const fs::path&,
                               const Preferences&,
                               std::stop_token) { throw OmbrelError("reg.exe failed"); };
  DirectLauncher::start(directGame(), GameLibrary({directGame()}), engine, Preferences{},
                        timeline.get(), &control, {}, {}, world);
  EXPECT_TRUE(fake.spawned);
  auto events = testing::loggedEvents("launch", "registry.live-failed");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["bottle"], "games");
  EXPECT_EQ(events[0]["error"], "reg.exe failed");
  EXPECT_TRUE(testing::loggedEvents("launch", "registry.failed").empty());
}

// Uses the live world's own MetalFX step with only the two services behind it replaced, so the
// decision between staging and releasing is the real one.
TEST_F(DirectStart, ABusyBottleWithNothingElseInUseStagesMetalFXAsAlone) {
  auto metalFX = std::make_shared<testing::FakeMetalFX>();
  metalFX->active = true;
  auto staging = std::make_shared<RecordingStaging>();
  // Both overrides are held in variables to the end of the test, so the calls below meet the
  // fakes.
  auto upscaling = MetalFXUpscalingService::sharedHolder().override(metalFX);
  auto staged = MetalFXStaging::sharedHolder().override(staging);
  const LaunchWorld live = LaunchWorld::live();
  const Bottle bottle(BottleID::games());
  // The flags say first that the bottle is busy, then that it is in use by something else. Only
  // the second one reaches the staging as othersRunning, so a busy bottle with no other user
  // stages as if alone.
  live.metalFX(directGame(), {engine, EngineFeatures()}, true, false, bottle);
  live.metalFX(directGame(), {engine, EngineFeatures()}, true, true, bottle);
  EXPECT_EQ(staging->stagings, (std::vector<std::pair<std::string, bool>>{
                                   {"user:shooter", false}, {"user:shooter", true}}));

  // Not active: a busy bottle keeps its staging, an idle one gets its own files back.
  metalFX->active = false;
  live.metalFX(directGame(), {engine, EngineFeatures()}, true, true, bottle);
  EXPECT_TRUE(staging->releases.empty());
  live.metalFX(directGame(), {engine, EngineFeatures()}, false, false, bottle);
  EXPECT_EQ(staging->releases, std::vector<fs::path>{bottle.prefix()});
}

// The two flags answer different questions and must arrive unmixed. The case that is busy but not
// in use catches a swap, as well as one value being passed for both.
TEST_F(DirectStart, TheMetalFXStepHearsWhetherTheBottleIsBusyAndWhetherItIsInUse) {
  struct Case {
    const char* name;
    bool busy;
    bool inUse;
  };
  const Case cases[] = {
      {"busy but not in use", true, false},
      {"busy and in use", true, true},
      {"idle", false, false},
  };
  for (const Case& c : cases) {
    LaunchWorld world = fake.world();
    // A bottle whose session runs is joined as it is; the snapshot taken then says the rest.
    fake.look = {c.busy, false, std::nullopt, {engine, engine, false}};
    // The snapshot is cleared in each round, or a bottle inserted for one case would still count
    // in the next.
    fake.fresh = {};
    if (c.busy) fake.fresh.busyBottles.insert(BottleID::games());
    if (c.inUse) fake.fresh.bottlesInUse.insert(BottleID::games());
    // Says that files are staged, which makes the start reach the MetalFX step. In the other tests
    // nothing is staged, and their call lists show no "metalfx".
    world.metalFXStaged = [](const Bottle&) { return true; };
    std::vector<std::pair<bool, bool>> heard;
    world.metalFX = [&heard](const Game&, const RunPair&, bool busy, bool inUse, const Bottle&) {
      heard.emplace_back(busy, inUse);
    };
    DirectLauncher::start(directGame(), GameLibrary({directGame()}), engine, Preferences{},
                          timeline.get(), &control, {}, {}, world);
    // Comparing the whole list also checks that the step was called exactly once.
    EXPECT_EQ(heard, (std::vector<std::pair<bool, bool>>{{c.busy, c.inUse}})) << c.name;
    EXPECT_TRUE(fake.spawned) << c.name;
  }
}

// Other programs already run in the bottle, so stopping it or replacing its files would pull them
// down. The registry and the profile are still updated.
TEST_F(DirectStart, ABusyBottleIsJoinedWithoutStopOrRefresh) {
  // The session runs on engine 1.2 while 1.3 was asked for. The start takes the running one, as
  // the timeline confirms below, because a bottle's session has one server.
  fake.look = {true, false, std::nullopt, {root / "runtimes/1.2", engine, true}};
  start(directGame());
  EXPECT_EQ(fake.calls,
            (std::vector<std::string>{"look", "registry", "live", "profile", "gamemode", "spawn"}));
  // A joined session wasn't set up by this start, so nothing is recorded about it.
  EXPECT_FALSE(SessionPlan::savedSession(BottleID::games(), SessionPlan::sessionsFile()));
  EXPECT_EQ(timeline->current().engineUsed, "1.2");
  EXPECT_EQ(timeline->current().joinedSession, true);
}

// The look found the bottle idle, but the snapshot taken with it shows it busy. Stopping now would
// end the other program, so the start gives up with a message, and the call list ends after the
// look.
TEST_F(DirectStart, SomethingThatStartedMeanwhileFailsTheStartWithoutAStop) {
  fake.fresh.busyBottles.insert(BottleID::games());
  try {
    start(directGame());
    // FAIL records the failure and returns from the test. By default it throws nothing, so the
    // catch below sees only the launcher's own error.
    FAIL() << "started";
  } catch (const OmbrelError& error) {
    EXPECT_EQ(std::string(error.what()),
              std::string("Another program started in Windows games while ") + Brand::name +
                  " was getting it ready. Try again.");
  }
  EXPECT_EQ(fake.calls, std::vector<std::string>{"look"});
}

// The stop is requested within the last step before the spawn, the latest moment at which it can
// still prevent one. The launcher must therefore look at the token after that step, and must not
// log a start that didn't happen.
TEST_F(DirectStart, ACancelledStartLeavesNothingRunning) {
  std::stop_source source;
  fake.duringGameMode = [&] { source.request_stop(); };
  EXPECT_THROW(start(directGame(), source.get_token()), CancellationError);
  EXPECT_FALSE(fake.spawned);
  EXPECT_TRUE(testing::loggedEvents("launch", "direct.started").empty());
}

// The launch method decides before anything else is asked, so not even a look at the bottle is
// recorded. The error carries no issue code, only its message.
TEST_F(DirectStart, AStoreGameIsRefusedBeforeTheGate) {
  Game game = directGame();
  game.launch = LaunchMethod::steam(620);
  try {
    start(game);
    FAIL() << "started";
  } catch (const OmbrelError& error) {
    EXPECT_EQ(std::string(error.what()),
              std::string("Shooter starts from its store, not from ") + Brand::name + ".");
    EXPECT_FALSE(error.code());
  }
  EXPECT_TRUE(fake.calls.empty());
}

// Wine's start.exe gets the working folder as a Windows path after /d and the program as a host
// path after /unix. The launch's own argument follows, then the player's text split as a command
// line, so the quotes keep "Two Words" together as one argument.
TEST_F(DirectStart, TheCommandCarriesTheGamesArgumentsAndTheLogCountsThem) {
  start(directGame("-name \"Two Words\""));
  ASSERT_TRUE(fake.spawned);
  EXPECT_EQ(fake.spawned->arguments,
            (std::vector<std::string>{"start.exe", "/d", "C:\\Games\\Shooter", "/unix",
                                      program.string(), "-own", "-name", "Two Words"}));
  // The launch names no working folder, so the program's own folder is used.
  EXPECT_EQ(fake.spawned->directory, program.parent_path());
  // Only the launch environment sets GAME, so this tells it apart from the bottle's plain
  // environment.
  EXPECT_EQ(fake.spawned->environment->at("GAME"), "1");
  // The colon of the game's id becomes a dash in the file name.
  EXPECT_EQ(fake.spawnedLog, "games/user-shooter-launch.log");
  auto events = testing::loggedEvents("launch", "direct.started");
  ASSERT_EQ(events.size(), 1u);
  // Three are counted: "-own", "-name" and "Two Words".
  EXPECT_EQ(events[0]["arguments"], 3);
  EXPECT_EQ(events[0]["bottle"], "games");
  // The player's own text never reaches the event log.
  EXPECT_EQ(nlohmann::json(events).dump().find("Two Words"), std::string::npos);
}

// A working folder that no longer exists must not end the start.
TEST_F(DirectStart, AMissingWorkingFolderFallsBackToTheProgramsFolder) {
  Game game = directGame();
  std::get<DirectLaunch>(game.launch->value).workingDirectory = HostPath::inBottle("drive_c/nope");
  start(game);
  EXPECT_EQ(fake.spawned->directory, program.parent_path());
}

// The store's client starts the game itself, so the preparation must leave the session steps and
// the spawn alone and must not log a direct start.
TEST_F(DirectStart, AStoreGameGetsThePreparationWithoutAStartCommand) {
  Game game = directGame();
  game.store = Store::epic;
  game.bottle = BottleID(Store::epic);
  fake.calls.clear();
  DirectLauncher::prepareStoreLaunch(game, {engine, EngineFeatures()}, &control, timeline.get(),
                                     true, ShaderCacheSize::automatic, GameLibrary({game}), true,
                                     {}, fake.world());
  // Its Game Mode comes by its pid once it runs, not from its preparation.
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_TRUE(testing::loggedEvents("launch", "direct.started").empty());
}

// The path may begin with ROOT and the message with BRAND. Both are filled in when the test runs,
// since the table is built before a test has its data root.
struct MissingCase {
  const char* name;
  const char* path;
  const char* message;
  IssueCode code;
};
// A case shows as its name in test output, not as raw bytes.
[[maybe_unused]] void PrintTo(const MissingCase& c, std::ostream* out) { *out << c.name; }

class MissingProgram : public ::testing::TestWithParam<MissingCase> {};

TEST_P(MissingProgram, SaysWhatIsMissing) {
  testing::TempDataRoot root;
  // Two folders count as places where drives appear. The name right below such a folder is the
  // drive, so "/Volumes/Games Disk/a/game.exe" lies on "Games Disk".
  auto drives = RemovableDrives::sharedHolder().override(
      std::make_shared<FixedRemovableDrives>(std::vector<fs::path>{"/Volumes", root / "media"}));
  // This drive is connected, so a program missing from it is reported as a missing program and not
  // as a missing drive.
  fs::create_directories(root / "media/Present");
  std::string path = GetParam().path;
  // Five characters drop "ROOT/" with its slash, which leaves a relative path. With the slash
  // kept, the path would be absolute and joining it would discard the data root.
  if (path.starts_with("ROOT")) path = (root / path.substr(5)).string();
  try {
    DirectLauncher::resolveProgram(HostPath::external(path), BottleID::games());
    FAIL() << "resolved";
  } catch (const OmbrelError& error) {
    std::string message = GetParam().message;
    // Here the five characters are just the word, so the space after it stays in the message.
    if (message.starts_with("BRAND")) message = std::string(Brand::name) + message.substr(5);
    EXPECT_EQ(std::string(error.what()), message);
    EXPECT_EQ(error.code(), GetParam().code);
  }
}

// "Stick" and "Present" lie in the same folder and differ only in whether the drive's own folder
// exists, which is what decides between the two codes.
INSTANTIATE_TEST_SUITE_P(
    Cases, MissingProgram,
    ::testing::Values(MissingCase{"MacDrive", "/Volumes/Games Disk/a/game.exe",
                                  "The drive “Games Disk” isn’t connected.",
                                  IssueCode::driveMissing},
                      MissingCase{"LinuxDrive", "ROOT/media/Stick/game.exe",
                                  "The drive “Stick” isn’t connected.", IssueCode::driveMissing},
                      MissingCase{"MountedDrive", "ROOT/media/Present/game.exe",
                                  "BRAND can’t find game.exe.", IssueCode::programMissing},
                      MissingCase{"Elsewhere", "/nowhere/game.exe", "BRAND can’t find game.exe.",
                                  IssueCode::programMissing}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(DirectLauncherPrograms, AMovedProgramStartsFromWhereItsBookmarkFindsIt) {
  testing::TempDataRoot root;
  testing::writeFile(root / "Games/Old/game.exe", "MZ");
  // The bookmark is made while the program is still in its old place, as it has to be taken from
  // an existing file.
  HostPath path = HostPath::external((root / "Games/Old/game.exe").string(),
                                     Bookmark::make(root / "Games/Old/game.exe"));
  fs::create_directories(root / "Games/New");
  fs::rename(root / "Games/Old/game.exe", root / "Games/New/game.exe");
  // With the old folder gone as well, the stored path leads nowhere and only the bookmark can give
  // the answer.
  fs::remove(root / "Games/Old");
  EXPECT_EQ(DirectLauncher::resolveProgram(path, BottleID::games()), root / "Games/New/game.exe");
}

// The variables are treated differently. The shader path names a folder, which is created; the
// statistics path names a file, so its parent is created; and for the frame summaries the app's
// own logs/frames is made even though the value names /elsewhere.
TEST(DirectLauncherFolders, PrepareWhatTheEnvironmentNames) {
  testing::TempDataRoot root;
  const fs::path cache = root / "games/game/cache";
  DirectLauncher::prepareFolders(
      {{"DXMT_SHADER_CACHE_PATH", (cache / "s").string()},
       {"WINEMAC_INPUT_STATS", (Paths::logs() / "input/games-1.json").string()},
       {"DXMT_FRAME_SUMMARY_DIR", "/elsewhere"}});
  EXPECT_TRUE(fs::is_directory(cache / "s"));
  EXPECT_TRUE(fs::is_directory(Paths::logs() / "input"));
  // The frames folder is open to its owner only. The mask leaves out bits beyond the ordinary
  // read, write and execute ones.
  EXPECT_EQ(fs::status(Paths::logs() / "frames").permissions() & fs::perms::all,
            fs::perms::owner_all);
  // Besides the two folders inside the cache, this makes a home folder next to it.
  DirectLauncher::prepareCacheFolders(cache);
  EXPECT_TRUE(fs::is_directory(cache / "shaders"));
  EXPECT_TRUE(fs::is_directory(cache / "pipelines"));
  EXPECT_TRUE(fs::is_directory(root / "games/game/home"));
}

// Tries three ways out of the data root: a plain path elsewhere, a path that climbs out through
// "..", and a link inside the root that points outside. Comparing the beginning of the text would
// catch only the first, so paths have to be resolved before they are judged.
TEST(DirectLauncherFolders, APlayerValueOutsideTheDataRootIsNeverCreated) {
  testing::TempDataRoot root;
  testing::TempDir elsewhere;
  fs::create_directories(root / "links");
  fs::create_directory_symlink(elsewhere.path(), root / "links/out");
  DirectLauncher::prepareFolders(
      {{"DXMT_SHADER_CACHE_PATH", (elsewhere / "shaders").string()},
       {"DXMT_PIPELINE_CACHE_PATH",
        (root / fs::relative(elsewhere.path(), root.path()) / "pipelines").string()},
       {"OMBREL_PIPELINE_CACHE_DIR", (root / "links/out/pipelines").string()},
       {"WINEMAC_INPUT_STATS", (elsewhere / "input/games-1.json").string()}});
  // An empty listing also rules out parent folders made on the way, such as "input".
  EXPECT_TRUE(testing::folderNames(elsewhere.path()).empty());
}

// The file elsewhere has a name that would match the bottle, so only its place protects it. The
// app's own input folder is still cleared although the variable points away from it.
TEST(DirectLauncherFolders, InputStatisticsOutsideTheDataRootAreLeftAlone) {
  testing::TempDataRoot root;
  testing::TempDir elsewhere;
  testing::writeFile(elsewhere / "games-1.json", "");
  testing::writeFile(Paths::logs() / "input/games-2.json", "");
  DirectLauncher::clearInputStats(BottleID::games(),
                                  {{"WINEMAC_INPUT_STATS", (elsewhere / "x.json").string()}});
  EXPECT_TRUE(fs::exists(elsewhere / "games-1.json"));
  EXPECT_FALSE(fs::exists(Paths::logs() / "input/games-2.json"));
}

// Without a main program there is no name to write a file for, and the folder isn't created
// either.
TEST(DirectLauncherGameEnvironment, AGameWithoutAMainProgramGetsNoFile) {
  testing::TempDataRoot root;
  Game game = directGame();
  game.mainExe.reset();
  DirectLauncher::writeGameEnvironment(game, root / "cache", false, EngineFeatures(),
                                       ShaderCacheSize::automatic);
  EXPECT_FALSE(fs::exists(GameEnvironment::folder(game.bottle)));
}

TEST(DirectLauncherGameEnvironment, AFileThatCantBeWrittenIsLoggedAndTheStartGoesOn) {
  testing::TempDataRoot root;
  Game game = directGame();
  // A plain file stands where the folder should be, so creating the folder or writing into it has
  // to fail.
  testing::writeFile(GameEnvironment::folder(game.bottle), "in the way");
  EXPECT_NO_THROW(DirectLauncher::writeGameEnvironment(
      game, root / "cache", false, EngineFeatures(), ShaderCacheSize::automatic));
  auto events = testing::loggedEvents("launch", "gameenv.failed");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["game"], "user:shooter");
}

TEST(DirectLauncherFolders, ALinkAtTheLogsOrTheirFoldersLeavesThePlayersFilesAlone) {
  // The player's folder holds files and folders named like the bottle's input statistics.
  for (const char* linked : {"logs", "logs/input", "logs/frames"}) {
    SCOPED_TRACE(linked);
    testing::TempDataRoot root;
    testing::TempDir players;
    const fs::path inside =
        players.path() / fs::path("logs/input").lexically_relative(linked).lexically_normal();
    testing::writeFile(inside / "games-1.json", "player's");
    testing::writeFile(inside / "games-photos" / "a.jpg", "jpeg");
    // Known permissions are set because preparing the frames folder narrows them to the owner. If
    // that went through the link, the check at the end would see it.
    fs::permissions(players.path(), static_cast<fs::perms>(0755));
    // The folder above the link has to exist first, which matters for the two linked folders below
    // logs.
    fs::create_directories((root / linked).parent_path());
    fs::create_directory_symlink(players.path(), root / linked);
    // Taken after the link is in place and before the launcher runs, so a folder added or removed
    // later shows as a difference.
    const auto before = testing::folderNames(players.path());

    // Clears once without the variable and once with it naming a file in the input folder, since
    // either could lead through the link.
    DirectLauncher::clearInputStats(BottleID::games(), {});
    DirectLauncher::clearInputStats(
        BottleID::games(), {{"WINEMAC_INPUT_STATS", (Paths::logs() / "input/x.json").string()}});
    // Preparing follows the clearing with both variables inside the logs, places that would be
    // accepted if no link were in the way.
    DirectLauncher::prepareFolders(
        {{"WINEMAC_INPUT_STATS", (Paths::logs() / "input/games-2.json").string()},
         {"DXMT_FRAME_SUMMARY_DIR", (Paths::logs() / "frames").string()}});

    EXPECT_EQ(testing::folderNames(players.path()), before);
    EXPECT_EQ(testing::readFile(inside / "games-1.json"), "player's");
    EXPECT_EQ(testing::readFile(inside / "games-photos" / "a.jpg"), "jpeg");
    EXPECT_EQ(fs::status(players.path()).permissions() & fs::perms::all,
              static_cast<fs::perms>(0755));
  }
}

// The bottle's name at the start of the file name decides what goes, so statistics of the Steam
// bottle in the same folder stay.
TEST(DirectLauncherFolders, InputStatisticsOfTheBottleAreCleared) {
  testing::TempDataRoot root;
  const fs::path input = Paths::logs() / "input";
  testing::writeFile(input / "games-1.json", "");
  testing::writeFile(input / "steam-1.json", "");
  DirectLauncher::clearInputStats(BottleID::games(),
                                  {{"WINEMAC_INPUT_STATS", (input / "x.json").string()}});
  EXPECT_FALSE(fs::exists(input / "games-1.json"));
  EXPECT_TRUE(fs::exists(input / "steam-1.json"));
}

// Two.exe lies two folders down and is found whatever the case of its name. Three.exe is one
// folder deeper, and a folder with a leading dot isn't searched.
TEST(DirectLauncherPrograms, AreFoundNoDeeperThanTwoFolders) {
  testing::TempDir dir;
  testing::writeFile(dir / "a/b/Two.exe", "");
  testing::writeFile(dir / "a/b/c/Three.exe", "");
  testing::writeFile(dir / ".hidden/Hidden.exe", "");
  EXPECT_EQ(DirectLauncher::findProgram("two.EXE", dir.path()), dir / "a/b/Two.exe");
  EXPECT_FALSE(DirectLauncher::findProgram("three.exe", dir.path()));
  EXPECT_FALSE(DirectLauncher::findProgram("hidden.exe", dir.path()));
}

TEST(LaunchControlState, StartsEmptyAndKeepsASkip) {
  LaunchControl control;
  EXPECT_FALSE(control.session());
  EXPECT_FALSE(control.isWarmingUp());
  EXPECT_FALSE(control.wasSkipped());
  control.skip();
  control.setWarmingUp(true);
  EXPECT_TRUE(control.wasSkipped());
  EXPECT_TRUE(control.isWarmingUp());
}

// Cancelling ends the wait and not the program. The token is already stopped when the wait begins,
// so the test doesn't sit through the 30 seconds, and the lifetime chosen keeps the sleep from
// outliving the test program.
TEST(RunningPrograms, WaitingEndsOnCancellation) {
  RunningProgram program(Process::start({.executable = "/bin/sleep",
                                         .arguments = {"30"},
                                         .lifetime = ChildLifetime::endsWithApp}),
                         {});
  std::stop_source source;
  source.request_stop();
  program.waitForExit(source.get_token());
  EXPECT_TRUE(program.isRunning());
  RunningProgram quick(Process::start({.executable = "/bin/true"}), {});
  // Without a token the wait lasts until the program has ended, so the check after it can't come
  // too early.
  quick.waitForExit();
  EXPECT_FALSE(quick.isRunning());
}

// The file is checked before the bottle is touched, so a program that is gone sets up nothing and
// changes no profile.
TEST(OtherPrograms, ADeletedProgramStartsNothing) {
  testing::TempDataRoot root;
  FakeWorld fake;
  try {
    DirectLauncher::runProgram(root / "gone/setup.exe", {}, directGame(), GameLibrary(),
                               root / "runtimes/1", Preferences{}, {}, fake.world());
    FAIL() << "ran";
  } catch (const OmbrelError& error) {
    // The app's name comes first in the message, so the search begins at the space after it.
    EXPECT_NE(std::string(error.what()).find(" can’t find setup.exe."), std::string::npos);
    EXPECT_EQ(error.code(), IssueCode::programMissing);
  }
  EXPECT_TRUE(fake.calls.empty());
}

TEST(OtherPrograms, RunInTheBottleWithTheirOwnLog) {
  testing::TempDataRoot root;
  FakeWorld fake;
  // A bottle that isn't ready yet is set up first, which puts "setup" at the head of the list
  // below. A program that isn't a game has no registry import and no Game Mode step.
  fake.ready = false;
  const fs::path setup = root / "downloads/setup.exe";
  testing::writeFile(setup, "MZ");
  auto running = DirectLauncher::runProgram(setup, {"/S"}, directGame(), GameLibrary(),
                                            root / "runtimes/1", Preferences{}, {}, fake.world());
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"setup", "profile", "spawn"}));
  EXPECT_EQ(fake.spawnedLog, "games-programs.log");
  EXPECT_EQ(fake.spawned->arguments.back(), "/S");
  EXPECT_EQ(fake.spawned->directory, root / "downloads");
  // The fake has started a real process, so the test waits for it to end.
  running->waitForExit();
}

// The bottle's server already runs on engine 1.2 while 1.3 is asked for. The program has to take
// the engine of the running server in order to join its session.
TEST(OtherPrograms, AStoreGamesProgramUsesTheRunningSessionsEngine) {
  testing::TempDataRoot root;
  FakeWorld fake;
  fake.serverRunning = true;
  fake.lockHolder = root / "runtimes/1.2";
  Game game = directGame();
  game.store = Store::epic;
  game.bottle = BottleID(Store::epic);
  const fs::path setup = root / "downloads/setup.exe";
  testing::writeFile(setup, "MZ");
  auto running = DirectLauncher::runProgram(setup, {}, game, GameLibrary({game}),
                                            root / "runtimes/1.3", Preferences{}, {}, fake.world());
  // The spawned executable lies two levels below its engine's folder, so going up twice gives the
  // engine that was used.
  EXPECT_EQ(fake.spawnedProgram.parent_path().parent_path(), root / "runtimes/1.2");
  EXPECT_EQ(fake.spawnedLog, "epic-programs.log");
  running->waitForExit();
}

// What Game Mode a game the app starts got, as the log tells it: preloaded where its
// environment loads GameMode's library into processes of its size, else not in effect and
// why; nothing while the setting is off. The libraries are looked for in a system folder of
// the test's own, with and without GameMode's 32-bit copy.
TEST(DirectGameMode, TheLogSaysWhatTheGameGot) {
  using Environment = std::map<std::string, std::string>;
  const std::string library = "libgamemodeauto.so.0";
  // LD_PRELOAD lists libraries separated by colons. GameMode's comes second here, so it has to be
  // found within the list and not by comparing the whole value.
  const Environment preloaded{{"LD_PRELOAD", "libMangoHud_shim.so:" + library}};
  struct Case {
    const char* what;
    const char* program;
    bool on;
    // The system has GameMode's 64-bit library, and its 32-bit one.
    bool has64Bit;
    bool has32Bit;
    Environment environment;
    // The event, none for no word; its reason or whether it counts a 32-bit game.
    const char* event;
    const char* reason;
    bool is32Bit;
  };
  // The third and fourth cases differ only in the game's program: a missing 32-bit library matters
  // to the 32-bit game and not to the 64-bit one. The last case is silent although its library is
  // missing too, because the setting is checked first.
  const Case cases[] = {
      {"a 64-bit game with the preload", "game.exe", true, true, true, preloaded, "preloaded",
       nullptr, false},
      {"a 32-bit game with the preload", "exit32.exe", true, true, true, preloaded, "preloaded",
       nullptr, true},
      {"a 32-bit game without GameMode's 32-bit library", "exit32.exe", true, true, false,
       preloaded, "not-in-effect", "32-bit", true},
      {"a 64-bit game without GameMode's 32-bit library", "game.exe", true, true, false,
       preloaded, "preloaded", nullptr, false},
      {"no GameMode library at all", "game.exe", true, false, false, preloaded, "not-in-effect",
       "isn't installed", false},
      {"no preload, since the game's bus doesn't reach the daemon", "game.exe", true, true, true,
       {}, "not-in-effect", "session bus", false},
      {"the setting off", "exit32.exe", false, true, false, preloaded, nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDataRoot root;
    testing::TempDir machine;
    if (c.has64Bit) testing::writeFile(machine / "usr/lib/x86_64-linux-gnu" / library, "");
    if (c.has32Bit) testing::writeFile(machine / "usr/lib/i386-linux-gnu" / library, "");
    Game game = directGame();
    game.settings.gameMode = c.on;
    const fs::path exe = Paths::bottle(BottleID::games()) / "drive_c/Games/Shooter/shooter.exe";
    fs::create_directories(exe.parent_path());
    // The fixture is copied under the name the game launches, so its size has to be read from the
    // file's own header and can't be guessed from the name.
    fs::copy_file(testing::sourceDir() / "tests/fixtures/pe" / c.program, exe);
    DirectLauncher::noteGameMode(game, c.environment, machine.path());
    const std::vector<nlohmann::json> told = testing::loggedEvents("gamemode");
    EXPECT_TRUE(testing::loggedEvents("launch", "gamemode.32bit-skipped").empty());
    // A null event stands for silence: with the setting off not one line may be logged.
    if (!c.event) {
      EXPECT_TRUE(told.empty()) << nlohmann::json(told).dump();
      continue;
    }
    ASSERT_EQ(told.size(), 1u) << nlohmann::json(told).dump();
    const nlohmann::json& event = told[0];
    EXPECT_EQ(event.value("event", ""), c.event) << event;
    EXPECT_EQ(event.value("game", ""), "user:shooter") << event;
    EXPECT_EQ(event.value("lvl", ""), "info") << event;
    if (c.reason) {
      // The type is checked before the value is read, because reading another type as text would
      // throw and hide which case failed. The reason is matched by a fragment, so its wording may
      // change around it.
      ASSERT_TRUE(event.contains("reason") && event["reason"].is_string()) << event;
      EXPECT_NE(event["reason"].get<std::string>().find(c.reason), std::string::npos) << event;
    } else {
      ASSERT_TRUE(event.contains("32bit") && event["32bit"].is_boolean()) << event;
      EXPECT_EQ(event["32bit"].get<bool>(), c.is32Bit) << event;
    }
  }
}

}  // namespace
}  // namespace ombrel
