/*
 * Checks how StoreClient::prepareSession decides whether a store's session is kept or stopped
 * before a game, a plain open or an install. RecordingStage supplies the steps the stage calls:
 * its fields are what the stage sees, and its call list keeps the order of the steps that matter
 * here. A test sets those fields, runs prepare from the fixture once, and compares the calls, the
 * returned plan, the texts shown and the logged events. The decision rests on the look at the
 * session and on comparing the saved fingerprint with the current one.
 */
#include "stores/session_stage.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "stores/store_game.h"
#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/string_table.h"

namespace ombrel {
namespace {

using testing::loggedEvents;
using Calls = std::vector<std::string>;

// Passing a game makes the call a play; the tests pass null for an open or an install.
Game playGame() { return testing::storeBottleGame(LaunchMethod::steam(1)); }

// Fields must be set before prepare runs. Steps such as noteLook, recordSession and stopEngine
// leave no entry in calls, so the expected sequences do not name them.
struct RecordingStage : StoreClient::SessionStageSteps {
  Calls calls;
  SessionPlan::Look theLook;
  Processes::Snapshot lookSnapshot;
  // Returned by each freshSnapshot call, the one before the stop included. It is empty unless a
  // test fills it, so no client runs after a restart.
  Processes::Snapshot afterStop;
  // None means that no session was recorded, which the stage treats like a difference: it
  // restarts.
  std::optional<Session::Fingerprint> saved;
  // Equal to the constant `same` below, so a test picks the outcome through `saved` alone.
  Session::Fingerprint current{{"env:A", "1"}, {"dll", "x"}};
  // A text here says that something started after the look; the stage then throws instead of
  // stopping the session.
  std::optional<std::string> meanwhile;
  bool server = false;

  std::vector<Game> bottleGames(Store) override { return {}; }
  void stopBackgroundWarmUps(std::stop_token) override { calls.push_back("background"); }
  std::pair<SessionPlan::Look, Processes::Snapshot> look(Store, const std::filesystem::path&,
                                                         std::stop_token) override {
    calls.push_back("look");
    return {theLook, lookSnapshot};
  }
  void noteLook(const SessionPlan::Look&) override {}
  bool shaderPackV2(const std::filesystem::path&) override { return true; }
  EnvironmentMap playEnvironment(const std::filesystem::path& engine,
                                 const std::vector<Game>&) override {
    // Puts the engine's folder name into the environment, so a test can tell which engine the
    // stage chose: /runtimes/8.0 becomes "8.0".
    return {{"ENGINE", engine.filename().string()}};
  }
  void createFolders(const EnvironmentMap&) override { calls.push_back("folders"); }
  void updateDXMTProfile(const std::filesystem::path&) override { calls.push_back("dxmt"); }
  int dpi(const std::filesystem::path&) override { return 96; }
  Session::Fingerprint currentFingerprint(const EnvironmentMap&, int, const std::filesystem::path&,
                                          const std::vector<Game>&) override {
    return current;
  }
  std::optional<Session::Fingerprint> savedSession(Store) override { return saved; }
  void recordSession(bool, const std::optional<Session::Fingerprint>&,
                     const Session::Fingerprint&) override {}
  Processes::Snapshot freshSnapshot() override {
    calls.push_back("snapshot");
    return afterStop;
  }
  std::optional<std::string> startedMeanwhile(const Processes::Snapshot&, bool) override {
    return meanwhile;
  }
  bool serverRunning(Store) override { return server; }
  std::filesystem::path stopEngine(const Processes::Snapshot&,
                                   const std::filesystem::path& fallback) override {
    // Handing back the fallback makes the recorded stop name the engine that the stage itself
    // passed in.
    return fallback;
  }
  bool stopSession(const std::filesystem::path& engine, std::stop_token) override {
    calls.push_back("stop " + engine.filename().string());
    return true;
  }
  void recordStoreStopped(bool) override {}
  void refreshWindowsFiles(const std::filesystem::path&, std::stop_token) override {
    calls.push_back("windows-files");
  }
  void importRegistry(const std::filesystem::path&, std::stop_token) override {
    calls.push_back("registry");
  }
};

struct SessionStageFixture : ::testing::Test {
  testing::TempDataRoot root;
  RecordingStage steps;
  std::vector<std::string> shown;

  SessionStageFixture() {
    // Used and requested agree and nothing is joined, so the engine gives no reason of its own to
    // act.
    steps.theLook.engine = {.used = "/runtimes/9.0", .requested = "/runtimes/9.0", .joined = false};
  }

  // Runs the stage for Steam on engine 9.0 with the recording steps, and gathers in `shown` the
  // texts meant for the player.
  StoreClient::PreparedSession prepare(const Game* game, bool install = false) {
    return StoreClient::prepareSession(
        Store::steam, "/runtimes/9.0", game, install,
        [this](const std::string& text) { shown.push_back(text); }, steps);
  }
};

TEST_F(SessionStageFixture, AnOpenWithoutASavedSessionRestartsQuietly) {
  auto session = prepare(nullptr);
  // One snapshot is taken right before the stop and one right after it. Windows files and registry
  // come last, once the old session is gone. "background" is missing because no game is being
  // played.
  EXPECT_EQ(steps.calls, (Calls{"look", "folders", "dxmt", "snapshot", "stop 9.0", "snapshot",
                                "windows-files", "registry"}));
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(session.plan, (SessionPlan{.stop = true, .prepare = true, .save = true}));
  auto restart = loggedEvents("launch", "session.restart");
  ASSERT_EQ(restart.size(), 1u);
  // With no saved fingerprint there is nothing to compare, so the event is logged with empty
  // reasons.
  EXPECT_EQ(restart[0]["reasons"], "");
}

// The first fields after the name are the state the stage finds; from `stopped` on they are what
// it must do.
struct PlanRow {
  std::string name;
  bool busy;
  std::optional<Session::Fingerprint> saved;
  bool clientRunning;
  bool stopped;
  bool refreshed;
  bool prepareAndSave;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of PlanRow.
// Failures then print the row's name instead of its bytes.
void PrintTo(const PlanRow& row, std::ostream* out) { *out << row.name; }

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SessionDecisionTable : public SessionStageFixture,
                             public ::testing::WithParamInterface<PlanRow> {};

TEST_P(SessionDecisionTable, ActsOnThePlan) {
  const auto& row = GetParam();
  steps.theLook.busy = row.busy;
  steps.saved = row.saved;
  if (row.clientRunning) steps.lookSnapshot.clients = {Store::steam};
  auto game = playGame();
  auto session = prepare(&game);
  auto has = [&](const std::string& call) {
    return std::ranges::find(steps.calls, call) != steps.calls.end();
  };
  // A play stops background warm-ups before all other recorded steps, in a busy session too.
  EXPECT_EQ(steps.calls.front(), "background");
  EXPECT_EQ(has("stop 9.0"), row.stopped);
  EXPECT_EQ(has("windows-files"), row.refreshed);
  // The registry import is expected in all rows, even where nothing is stopped or refreshed.
  EXPECT_TRUE(has("registry"));
  EXPECT_EQ(session.plan.prepare, row.prepareAndSave);
  EXPECT_EQ(session.plan.save, row.prepareAndSave);
}

const Session::Fingerprint same{{"env:A", "1"}, {"dll", "x"}};
const Session::Fingerprint other{{"env:A", "1"}, {"dll", "y"}};

// A busy session is left running without a refresh. An equal fingerprint avoids the stop, but
// prepare and save are skipped only while the client runs. A missing or different fingerprint
// leads to stop, refresh, prepare and save. The row names become test names, so they may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, SessionDecisionTable,
    ::testing::Values(PlanRow{"Busy", true, same, true, false, false, false},
                      PlanRow{"NoSaved", false, std::nullopt, false, true, true, true},
                      PlanRow{"EqualRunning", false, same, true, false, true, false},
                      PlanRow{"EqualNotRunning", false, same, false, false, true, true},
                      PlanRow{"Differ", false, other, true, true, true, true}),
    [](const auto& testCase) { return testCase.param.name; });

TEST_F(SessionStageFixture, ARunningClientSeesTheRestartAndTheNewSnapshotDecides) {
  steps.saved = Session::Fingerprint{{"env:A", "1"}, {"dll", "y"}};
  steps.lookSnapshot.clients = {Store::steam};
  auto game = playGame();
  auto session = prepare(&game);
  EXPECT_EQ(shown, (std::vector<std::string>{"Restarting Steam with your new settings"}));
  // The look saw a running client, but the snapshot after the stop has none, and that later one
  // counts.
  EXPECT_FALSE(session.clientRunning);
  auto restart = loggedEvents("launch", "session.restart");
  ASSERT_EQ(restart.size(), 1u);
  // Only the differing key is a reason: env:A is "1" on both sides, dll changed from "y" to "x".
  EXPECT_EQ(restart[0]["reasons"], "dll");
}

TEST_F(SessionStageFixture, TheRestartIsAnnouncedInThePlayersLanguage) {
  // Kept in a variable until the test ends, so the bracketed texts are in force while prepare
  // runs. The brackets in the result show that the text went through the string table.
  const auto bracketed = testing::bracketed();
  steps.saved = Session::Fingerprint{{"env:A", "1"}, {"dll", "y"}};
  steps.lookSnapshot.clients = {Store::steam};
  auto game = playGame();
  prepare(&game);
  EXPECT_EQ(shown, (std::vector<std::string>{"[Restarting Steam with your new settings]"}));
}

// A running client or server makes the restart visible. The exception is a server with leftovers
// and no client.
TEST_F(SessionStageFixture, TheRestartIsAnnouncedOnlyForASessionThePlayerCanSee) {
  struct Case {
    std::string name;
    bool clientRunning;
    bool serverRunning;
    bool leftover;
    bool announced;
  };
  const std::vector<Case> cases{
      {"ClientRunning", true, true, false, true},
      {"ClientRunningBesideLeftovers", true, true, true, true},
      {"ServerOnly", false, true, false, true},
      // What is left of an ended session is stopped without a word.
      {"LeftoverSession", false, true, true, false},
      {"NothingRunning", false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A data root of its own for each case, so that the event count at the end is 1 and does not
    // add up over the loop.
    testing::TempDataRoot fresh;
    // Clears the recorded calls and the state of the case before. The fixture's constructor ran
    // only once, so the engine has to be set again.
    steps = RecordingStage();
    steps.theLook.engine = {.used = "/runtimes/9.0", .requested = "/runtimes/9.0", .joined = false};
    // The fingerprint differs in all cases, so each one restarts and only the announcement varies.
    steps.saved = other;
    steps.server = c.serverRunning;
    if (c.clientRunning) steps.lookSnapshot.clients = {Store::steam};
    if (c.leftover) steps.theLook.leftover = std::vector<std::string>{"steamwebhelper.exe"};
    shown.clear();
    auto game = playGame();
    prepare(&game);
    EXPECT_EQ(shown, c.announced
                         ? std::vector<std::string>{"Restarting Steam with your new settings"}
                         : std::vector<std::string>{});
    EXPECT_EQ(std::ranges::count(steps.calls, std::string("stop 9.0")), 1) << "stopped either way";
    EXPECT_EQ(loggedEvents("launch", "session.restart").size(), 1u);
  }
}

// The check comes before both the stop and the log entry: the call throws, the session goes on and
// no restart is recorded.
TEST_F(SessionStageFixture, SomethingStartedMeanwhileStopsNothing) {
  steps.meanwhile = "A game started in Steam while Ombrel was getting it ready. Try again.";
  EXPECT_THROW(prepare(nullptr), OmbrelError);
  EXPECT_EQ(std::ranges::count(steps.calls, std::string("stop 9.0")), 0);
  EXPECT_TRUE(loggedEvents("launch", "session.restart").empty());
}

// A joined session keeps the engine it already runs on. The environment must then be built for
// 8.0, not for the requested 9.0, and the event names both by folder name rather than by path.
TEST_F(SessionStageFixture, AJoinedSessionOnAnotherEngineIsKept) {
  steps.theLook.busy = true;
  steps.theLook.engine = {.used = "/runtimes/8.0", .requested = "/runtimes/9.0", .joined = true};
  auto session = prepare(nullptr, true);
  auto kept = loggedEvents("launch", "session.engine-kept");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0]["used"], "8.0");
  EXPECT_EQ(kept[0]["requested"], "9.0");
  EXPECT_EQ(session.environment.at("ENGINE"), "8.0");
  // Installs and opens never stop background preparation.
  EXPECT_EQ(std::ranges::count(steps.calls, std::string("background")), 0);
}

}  // namespace
}  // namespace ombrel
