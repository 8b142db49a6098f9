/*
 * Drives StoreClient::start through a recording double and checks which steps run, in what order
 * and with which arguments. A test fills in the session that prepareSession hands over, calls
 * start, then compares the recorded calls, the client arguments or the saved fingerprint. The
 * warm-up decision is also checked alone as a table of inputs and results. The last test leaves
 * the double out and writes one real sessions file from several threads.
 */
#include "stores/client_start.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/error.h"
#include "launch/session_plan.h"
#include "stores/store_game.h"
#include "support/data_root.h"
#include "support/logged_events.h"

namespace ombrel {
namespace {

using testing::loggedEvents;
using Calls = std::vector<std::string>;

Game makeGame(LaunchMethod launch, std::optional<TuningProfile> profile = std::nullopt) {
  return testing::storeBottleGame(std::move(launch), std::move(profile));
}

// Records every step; the session it hands over is the test's.
struct RecordingSteps : StoreClient::ClientStartSteps {
  // Holds one entry per recorded step, in call order. withD3D12Override, withAppliedRegistry and
  // usesBottleCache add no entry, so the expected lists can't show them.
  Calls calls;
  StoreClient::PreparedSession session;
  bool bottleCache = true;
  bool d3d12 = false;
  // Runs inside warmUp, which lets a test change something in the middle of a start, such as
  // requesting a stop.
  std::function<void()> duringWarmUp;
  std::vector<std::string> arguments;
  // The flag passed to launchClient, which is separate from the "rotate" entry that
  // rotateClientLog adds.
  bool rotated = false;
  // Stays empty until prepareStoreGame runs, so "not called" can be told from "called with false".
  std::optional<bool> overlay;
  Session::Fingerprint saved;

  void withBottleGate(Store, const std::function<void()>& work, std::stop_token) override {
    calls.push_back("gate");
    // The work runs at once on the calling thread, so whatever it records lands after "gate" and
    // an exception it throws passes out through here.
    work();
  }
  StoreClient::PreparedSession prepareSession(Store, const std::filesystem::path&, const Game*,
                                              std::stop_token) override {
    calls.push_back("session");
    return session;
  }
  EnvironmentMap withD3D12Override(Store, const StoreClient::PreparedSession& s) override {
    auto environment = s.environment;
    // currentFingerprint looks only for the presence of this variable, so setting it is what turns
    // "same" into "changed".
    if (d3d12) environment["WINEDLLOVERRIDES"] = "d3d12=";
    return environment;
  }
  Session::Fingerprint currentFingerprint(const EnvironmentMap& environment,
                                          const StoreClient::PreparedSession&) override {
    calls.push_back("fingerprint");
    return {{"env", environment.count("WINEDLLOVERRIDES") ? "changed" : "same"}};
  }
  Session::Fingerprint withAppliedRegistry(Store, Session::Fingerprint f) override {
    // Marks the fingerprint as having passed through here. A saved record without "registry" would
    // mean start skipped this step.
    f["registry"] = "r";
    return f;
  }
  void rotateClientLog(Store) override { calls.push_back("rotate"); }
  void trimClientLog(Store) override { calls.push_back("trim"); }
  void clearInputStatistics(Store, const EnvironmentMap&) override { calls.push_back("inputs"); }
  void setStoreWindowSize(Store, const StoreClient::PreparedSession&) override {
    calls.push_back("window");
  }
  bool usesBottleCache(const Game&, const StoreClient::PreparedSession&) override {
    return bottleCache;
  }
  void warmUp(Store, const Game*, const StoreClient::PreparedSession&, std::stop_token) override {
    calls.push_back("warmup");
    // The entry is added before the hook runs, so a start cancelled by the hook still shows
    // "warmup" as its last call.
    if (duringWarmUp) duringWarmUp();
  }
  void saveSession(Store, const Session::Fingerprint& f) override {
    calls.push_back("save");
    saved = f;
  }
  void prepareStoreGame(const Game&, const StoreClient::PreparedSession&, bool o,
                        std::stop_token) override {
    calls.push_back("game");
    overlay = o;
  }
  void fixDisplaySettings(const Game&) override { calls.push_back("display"); }
  void configureBattlenet(Store) override { calls.push_back("battlenet"); }
  void launchClient(const std::filesystem::path& wine, const std::vector<std::string>& args,
                    const EnvironmentMap&, const std::string& log, const std::string& label,
                    bool rotate) override {
    calls.push_back("launch " + log + " " + label);
    // The client has to come from the engine the session really uses, not from the "/engine/asked"
    // path the fixture passes to start.
    EXPECT_EQ(wine, "/engine/used/bin/wine");
    arguments = args;
    rotated = rotate;
  }
  void clientSpawned(Timeline*) override { calls.push_back("spawned"); }
};

// Each test gets a fresh recorder and data root. The constructor makes the used engine differ from
// the asked one, and sets a current fingerprint equal to what currentFingerprint gives for an
// environment without overrides.
struct ClientStartFixture : ::testing::Test {
  testing::TempDataRoot root;
  RecordingSteps steps;

  ClientStartFixture() {
    steps.session.look.engine.used = "/engine/used";
    steps.session.current = {{"env", "same"}};
  }

  void start(Store store, const Game* game, bool install, std::stop_token stop = {}) {
    // The timeline is only a non-null marker. RecordingSteps ignores it, and nothing may read
    // through it, because steps is no Timeline.
    StoreClient::start(store, "/engine/asked", game, install, reinterpret_cast<Timeline*>(&steps),
                       steps, stop);
  }
};

// The plan keeps its defaults and no game is given, so the shader pack alone does not bring a
// warm-up. Since the client is running, its log is trimmed instead of rotated.
TEST_F(ClientStartFixture, OpeningARunningClientWithNothingToDoTrimsAndDoesNotRotate) {
  steps.session.clientRunning = true;
  steps.session.shaderPackV2 = true;
  start(Store::steam, nullptr, false);
  EXPECT_EQ(steps.calls,
            (Calls{"gate", "session", "trim", "launch steam-client.log Opening Steam", "spawned"}));
  EXPECT_FALSE(steps.rotated);
  // Four arguments are the base for opening Steam. A silent play adds its own from index 4 on, as
  // the play test below checks.
  EXPECT_EQ(steps.arguments.size(), 4u);
}

// The save comes after the warm-up, so a start that ends during the warm-up leaves no record of a
// session that was not fully prepared.
TEST_F(ClientStartFixture, APreparedSessionRotatesWarmsUpSavesAndStarts) {
  steps.session.plan = {.stop = true, .prepare = true, .save = true};
  steps.session.shaderPackV2 = true;
  start(Store::steam, nullptr, false);
  EXPECT_EQ(steps.calls, (Calls{"gate", "session", "rotate", "inputs", "window", "warmup", "save",
                                "launch steam-client.log Opening Steam", "spawned"}));
  EXPECT_TRUE(steps.rotated);
  // The list above has no "fingerprint" entry: with an unchanged environment the session's current
  // fingerprint is reused and only the registry part is added.
  EXPECT_EQ(steps.saved, (Session::Fingerprint{{"env", "same"}, {"registry", "r"}}));
}

TEST_F(ClientStartFixture, WithoutTheShaderPackNoWarmUpRuns) {
  steps.session.plan = {.stop = false, .prepare = true, .save = false};
  start(Store::steam, nullptr, false);
  EXPECT_EQ(std::count(steps.calls.begin(), steps.calls.end(), "warmup"), 0);
}

// For a prepared session the pack alone decides, even when busy, without a game or installing.
// Otherwise every condition must hold: not busy, a game, no install, the pack and the bottle's
// cache. The row marked as play on the bottle's cache meets them all, and each other unprepared
// row breaks exactly one of them, so a failing row points at its condition.
TEST(ShouldWarmUp, TheDecisionTable) {
  auto game = makeGame(LaunchMethod::steam(1));
  auto yes = [](const Game&) { return true; };
  auto no = [](const Game&) { return false; };
  struct Case {
    bool prepare, busy;
    const Game* game;
    bool install, pack;
    bool bottleCache;
    bool expected;
  };
  std::vector<Case> cases{
      {true, true, nullptr, true, true, false, true},  // prepared: the pack decides
      {true, false, &game, false, false, true, false},
      {false, true, &game, false, true, true, false},     // busy
      {false, false, &game, true, true, true, false},     // install
      {false, false, nullptr, false, true, true, false},  // open
      {false, false, &game, false, true, true, true},     // play on the bottle's cache
      {false, false, &game, false, true, false, false},   // the game's own cache
      {false, false, &game, false, false, true, false},   // no pack
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(StoreClient::shouldWarmUp(c.prepare, c.busy, c.game, c.install, c.pack,
                                        c.bottleCache ? std::function<bool(const Game&)>(yes)
                                                      : std::function<bool(const Game&)>(no)),
              c.expected)
        << "case " << i;
  }
}

// Starts the same game twice and changes only the cache answer between them, so the missing second
// warm-up can come from nothing else.
TEST_F(ClientStartFixture, APlayOnTheBottlesCacheWarmsUpAndIsSilent) {
  steps.session.shaderPackV2 = true;
  auto game = makeGame(LaunchMethod::steam(440));
  start(Store::steam, &game, false);
  EXPECT_EQ(steps.calls, (Calls{"gate", "session", "warmup", "game",
                                "launch steam-client.log Opening Steam", "spawned"}));
  ASSERT_GE(steps.arguments.size(), 7u);
  EXPECT_EQ(steps.arguments[4], "-silent");
  EXPECT_EQ(steps.arguments[6], "440");
  // The recorder adds up over starts; without this the first start's "warmup" would be counted
  // again below.
  steps.calls.clear();
  steps.bottleCache = false;
  start(Store::steam, &game, false);
  EXPECT_EQ(std::count(steps.calls.begin(), steps.calls.end(), "warmup"), 0);
}

// Battle.net is configured only when its client is not yet running; the next test shows the other
// side with the same store.
TEST_F(ClientStartFixture, APlayWithTheClientRunningIsNotSilentAndLeavesBattlenetAlone) {
  steps.session.clientRunning = true;
  auto game = makeGame(LaunchMethod::battlenet("Pro"));
  start(Store::battlenetCN, &game, false);
  EXPECT_EQ(std::count(steps.calls.begin(), steps.calls.end(), "battlenet"), 0);
  EXPECT_FALSE(steps.rotated);
  EXPECT_EQ(steps.arguments.back(), "--exec=launch Pro");
}

TEST_F(ClientStartFixture, BattlenetIsConfiguredBeforeTheClientStarts) {
  start(Store::battlenetCN, nullptr, false);
  EXPECT_EQ(steps.calls,
            (Calls{"gate", "session", "battlenet",
                   "launch battlenet-cn-client.log Opening " + store::title(Store::battlenetCN),
                   "spawned"}));
}

// Both starts are installs, so prepareStoreGame is skipped while the display fix still runs. The
// second start differs only in the snapshot, which now lists the game as running in this bottle.
TEST_F(ClientStartFixture, TheDisplayFixWaitsForTheGameToBeClosed) {
  TuningProfile profile;
  profile.hooks = {TuningProfile::Hook::overwatchDisplaySettings};
  profile.match.exeNames = {"Overwatch.exe"};
  auto game = makeGame(LaunchMethod::battlenet("Pro"), profile);
  start(Store::battlenet, &game, true);
  EXPECT_EQ(std::count(steps.calls.begin(), steps.calls.end(), "display"), 1);
  EXPECT_EQ(std::count(steps.calls.begin(), steps.calls.end(), "game"), 0);
  steps.calls.clear();
  // The name is lower case while the profile says "Overwatch.exe", so the match must ignore letter
  // case for the fix to be held back.
  steps.session.snapshot.programs = {
      {.pid = 10, .exe = "overwatch.exe", .bottle = BottleID(Store::battlenet)}};
  start(Store::battlenet, &game, true);
  EXPECT_EQ(std::count(steps.calls.begin(), steps.calls.end(), "display"), 0);
}

// Nothing is prepared here, yet the record is saved. Its "changed" value can only come from
// currentFingerprint, so start must take a new fingerprint after the override alters the
// environment.
TEST_F(ClientStartFixture, HiddenDirectX12IsLoggedAndItsFingerprintSaved) {
  steps.d3d12 = true;
  steps.session.plan = {.stop = false, .prepare = false, .save = true};
  start(Store::steam, nullptr, false);
  auto logged = loggedEvents("launch", "dx12.kept-hidden");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0]["bottle"], "steam");
  EXPECT_EQ(steps.saved, (Session::Fingerprint{{"env", "changed"}, {"registry", "r"}}));
}

TEST_F(ClientStartFixture, CancelledDuringTheWarmUpNothingIsSavedOrStarted) {
  std::stop_source stop;
  steps.session.plan = {.stop = true, .prepare = true, .save = true};
  steps.session.shaderPackV2 = true;
  // warmUp itself returns normally after the stop request, so start has to check the token before
  // it goes on to save and launch.
  steps.duringWarmUp = [&] { stop.request_stop(); };
  EXPECT_THROW(start(Store::steam, nullptr, false, stop.get_token()), CancellationError);
  EXPECT_EQ(steps.calls.back(), "warmup");
}

// The saved record says the overlay is off ("0") and the new environment says on ("1"). While the
// session is busy the saved answer counts, so the game step receives false.
TEST_F(ClientStartFixture, ABusySessionsSavedOverlayAnswerWins) {
  steps.session.look.busy = true;
  steps.session.environment = {{"MTL_HUD_ENABLED", "1"}};
  steps.session.saved =
      Session::fingerprint({{"MTL_HUD_ENABLED", "0"}}, "display", 96, RegistryFile(), "/home/p");
  auto game = makeGame(LaunchMethod::steam(1));
  start(Store::steam, &game, false);
  // Checks that prepareStoreGame ran at all; the value itself is checked on the next line.
  ASSERT_TRUE(steps.overlay);
  EXPECT_FALSE(*steps.overlay);
  // With no answer in the saved record the environment decides.
  steps.session.saved = std::nullopt;
  start(Store::steam, &game, false);
  EXPECT_TRUE(*steps.overlay);
}

// Four threads each write their own store's entry 20 times into the same file. Saving has to read,
// change and write the file as one step, or one thread would write back an old copy and drop
// another's entry. Each store must end with its last value, 19.
TEST(ClientStartSideBySide, TwoStoresSavingAtOnceKeepBothEntries) {
  testing::TempDataRoot root;
  auto file = SessionPlan::sessionsFile();
  std::vector<std::thread> starts;
  for (Store store : {Store::steam, Store::battlenet, Store::epic, Store::gog}) {
    // Both values are captured by copy, because the loop variable changes before the thread is
    // done with it.
    starts.emplace_back([store, file] {
      for (int i = 0; i < 20; ++i) {
        SessionPlan::saveSession(BottleID(store), {{"n", std::to_string(i)}}, file);
      }
    });
  }
  for (auto& t : starts) t.join();
  for (Store store : {Store::steam, Store::battlenet, Store::epic, Store::gog}) {
    auto saved = SessionPlan::savedSession(BottleID(store), file);
    ASSERT_TRUE(saved) << rawValue(store);
    EXPECT_EQ(saved->at("n"), "19");
  }
}

}  // namespace
}  // namespace ombrel
