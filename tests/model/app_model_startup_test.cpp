/*
 * Runs an AppModel through its start and checks what it leaves behind: the order of its steps, the
 * library and view it publishes, and the first selection. The model tests change the fixture's
 * setup, the data root or the DemoRun holder first and make the model afterwards, because the
 * start acts on what it finds then. Results of background work arrive through the main queue, so a
 * test drains that queue, often with a condition to wait for, before it reads a published field.
 * The recorded steps tell a live model from a demo one, which records none.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/paths.h"
#include "launch/timeline.h"
#include "library/library_store.h"
#include "model_fixture.h"
#include "support/game_builder.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::ModelTest;

// The values go into the text unescaped, so a name or folder must not contain a quote or a
// backslash. The folder has to match a directory under steamapps/common for the manifest and the
// files on disk to agree.
std::string manifestText(std::int64_t id, const std::string& name, const std::string& folder) {
  return "\"AppState\"\n{\n\t\"appid\"\t\t\"" + std::to_string(id) + "\"\n\t\"name\"\t\t\"" + name +
         "\"\n\t\"installdir\"\t\t\"" + folder +
         "\"\n\t\"StateFlags\"\t\t\"4\"\n\t\"BytesDownloaded\"\t\t\"0\"\n\t\"buildid\"\t\t\"100\"\n}\n";
}

// The Steam bottle of the data root with one installed game, and Steam's own sample
// manifest beside it when the shared sample files are here.
fs::path makeSteamBottle(const fs::path& bottles) {
  const fs::path bottle = bottles / "steam";
  const fs::path steamapps = bottle / "drive_c/Program Files (x86)/Steam/steamapps";
  fs::create_directories(steamapps);
  fs::create_directories(bottle / "dosdevices");
  // The link target is relative to dosdevices itself, so c: leads to the bottle's own drive_c
  // wherever the temporary data root lies.
  fs::create_symlink("../drive_c", bottle / "dosdevices/c:");
  testing::writeFile(steamapps / "appmanifest_4000.acf", manifestText(4000, "Garry's Mod", "GarrysMod"));
  testing::writeFile(steamapps / "common/GarrysMod/hl2.exe", "MZ not really a program");
  // The sample is optional, so a test that wants its game must ask sharedFixturesDir() too before
  // it expects the title.
  if (auto samples = testing::sharedFixturesDir()) {
    fs::create_symlink(*samples / "steam/gamefinder_appmanifest_8930.acf",
                       steamapps / "appmanifest_8930.acf");
  }
  return bottle;
}

// Copies the titles in library order, so the result stays valid when the model replaces its
// library.
std::vector<std::string> titles(const GameLibrary& library) {
  std::vector<std::string> out;
  for (const Game& game : library.games()) out.push_back(game.title);
  return out;
}

TEST_F(ModelTest, AHeadlessLiveModelFindsTheSteamGamesOfItsBottleAndPublishesAView) {
  makeSteamBottle(Paths::bottles());
  setup.startPolling = true;
  auto model = makeLive();
  // Nothing has been drained by the test yet, so the scan's result cannot have been seen here; the
  // games must arrive through the queue.
  EXPECT_TRUE(model->library->games().empty());
  // Library, view and poller are filled by separate steps. Waiting for only one of them could end
  // the wait while another is still empty, and the checks below would then depend on timing.
  ASSERT_TRUE(drainUntil([&] {
    const auto shown = titles(model->library.get());
    return std::find(shown.begin(), shown.end(), "Garry's Mod") != shown.end() &&
           !model->view->games.empty() && model->pollCycles() >= 1;
  })) << "the games of the Steam bottle never reached the library";
  const auto shown = titles(model->library.get());
  if (testing::sharedFixturesDir()) {
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Sid Meier's Civilization V"), shown.end());
  }
  const auto& rows = model->view->games;
  // Looks for one matching row rather than a fixed list, because the sample manifest may add a
  // second game.
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const GameItem& item) {
    return item.title == "Garry's Mod" && item.steamAppID == 4000;
  }));
  EXPECT_TRUE(model->discovery.scanned);
  // The games are kept in library.json too.
  EXPECT_TRUE(fs::exists(Paths::libraryFile()) || !model->librarySources.file.entries.empty());
}

// The whole list is compared, so adding, dropping or moving a step of the start has to be matched
// here. The poller comes last and is expected because startPolling is set before the model is
// made.
TEST_F(ModelTest, TheLiveModelStartsUpInItsOrder) {
  setup.startPolling = true;
  auto model = makeLive();
  const std::vector<std::string> expected = {
      "libraryFile", "diskFacts",      "storeChoice",  "rebuildLibrary", "playtimeTracker",
      "backgroundChecks", "chinaSignInBrowser", "runReports", "firstRun", "observers",
      "updateBadge", "feedActivity",   "changeNotice", "sleepWake",      "didBecomeActive",
      "importLeftovers", "sharedGraphicsConfig", "checkMac", "refreshEngineInfo", "startupIssues", "storeFiles",
      "scan",        "viewUpdate",     "poller"};
  EXPECT_EQ(steps, expected);
  model->stopPolling();
}

// Both cases run through the same start: the installed one shows that the issue is not posted
// without cause, the translocated one that it is.
TEST_F(ModelTest, WhatTheReadinessCheckFindsAtStartIsPostedOnce) {
  for (const bool translocated : {false, true}) {
    SCOPED_TRACE(translocated ? "running from a temporary place" : "installed");
    Readiness::Probe probe = testing::roomyMachine();
    probe.translocated = [translocated] { return translocated; };
    // Declared before the model, so it is destroyed after it and the override's handle outlives
    // the model that uses this Readiness.
    auto readiness = Readiness::sharedHolder().override(
        std::make_shared<Readiness>(probe, root.path(), "1.0"));
    auto model = makeLive();
    drainUntil([&] { return !model->scanning; });
    long posted = 0;
    // Adds one for each matching issue instead of stopping at the first, so an issue posted twice
    // would give 2 and fail.
    for (const Issue& issue : model->tasks->issues)
      posted += issue.code == IssueCode::notInApplications;
    EXPECT_EQ(posted, translocated ? 1 : 0);
  }
}

TEST_F(ModelTest, ANonLiveSceneMakesADemoModelThatReadsAndStartsNothing) {
  auto scene = DemoRun::sharedHolder().override(std::make_shared<FixedDemoRun>(
      DemoRun::Scene{.id = "library-wide", .live = false, .state = {}}));
  // Gives a scan something to find. Without the bottle, an empty result would not show that the
  // demo model left the disk alone.
  makeSteamBottle(Paths::bottles());
  auto model = AppModel::make(setup);
  EXPECT_TRUE(model->isDemo);
  EXPECT_TRUE(steps.empty());
  // Both entry points are called directly, as a button or a timer might, and must still record no
  // step and queue no work.
  model->scanLibrary(true);
  model->checkStoreFiles(now);
  main->drain();
  EXPECT_TRUE(steps.empty());
  EXPECT_TRUE(model->bottleReady->empty());
  EXPECT_FALSE(model->discovery.scanned);
  EXPECT_EQ(main->pending(), 0u);
}

TEST_F(ModelTest, ADemoModelPublishesItsScenesStateUnchangedAndSelectsItsGame) {
  ViewState state;
  state.games.push_back(GameItem{.id = "fixture-game", .title = "Fixture Game"});
  state.selectedID = "fixture-game";
  // An arbitrary value that nothing in this test would lead to. The view is compared as a whole
  // below, so a count worked out afresh by the model would show up as a difference.
  state.crossOverCount = 7;
  auto scene = DemoRun::sharedHolder().override(std::make_shared<FixedDemoRun>(
      DemoRun::Scene{.id = "debug-fixtures+contrast", .live = false, .state = state}));
  auto model = AppModel::make(setup);
  main->drain();
  EXPECT_TRUE(model->isDemo);
  EXPECT_EQ(model->view.get(), state);
  // The selection lives in a field of its own beside the view, so it has to be taken over from the
  // scene's selectedID as well.
  EXPECT_EQ(model->selectedID->rawValue, "fixture-game");
}

TEST_F(ModelTest, WithoutADemoSceneTheModelIsLive) {
  auto model = AppModel::make(setup);
  EXPECT_FALSE(model->isDemo);
  EXPECT_FALSE(steps.empty());
}

// The scene's live flag decides, not the presence of a scene or its id: the demo test above also
// uses an id that starts with debug-.
TEST_F(ModelTest, ALiveSceneRunsTheLiveModel) {
  auto scene = DemoRun::sharedHolder().override(std::make_shared<FixedDemoRun>(
      DemoRun::Scene{.id = "debug-viewstate", .live = true, .state = {}}));
  auto model = AppModel::make(setup);
  EXPECT_FALSE(model->isDemo);
  EXPECT_FALSE(steps.empty());
}

// With nothing to choose, the selection is an ID with an empty string, so readers can use rawValue
// without a separate case for no selection.
TEST_F(ModelTest, AnEmptyCatalogueSelectsNothing) {
  auto model = makeLive();
  EXPECT_EQ(model->selectedID->rawValue, "");
}

// An empty variable and an unset one give the same empty selection. A value such as steam:10 is
// kept as it stands, although this test puts no such game into the library.
TEST_F(ModelTest, SelectionFromTheEnvironment) {
  struct Case {
    std::optional<std::string> value;
    std::string selected;
  };
  for (const Case& c : std::vector<Case>{{"", ""}, {"steam:10", "steam:10"}, {std::nullopt, ""}}) {
    // Has to be set before makeLive, since the selection is read during the start. It ends with
    // the loop body, so no case sees the value of the one before.
    testing::ScopedEnv select("OMBREL_SELECT", c.value);
    auto model = makeLive();
    EXPECT_EQ(model->selectedID->rawValue, c.selected) << c.value.value_or("(unset)");
  }
}

// The catalogue offers set-up-steam in both cases. With my-game in the library the selection is
// my-game; with no entries it falls back to set-up-steam.
TEST_F(ModelTest, AtStartThePlayersOwnGameIsSelectedBeforeTheCataloguesFront) {
  TuningProfile front;
  front.id = "set-up-steam";
  front.number = 1;
  front.home = Store::steam;
  setup.profiles = [front] { return std::vector<TuningProfile>{front}; };
  struct Case {
    const char* what;
    std::vector<LibraryEntry> entries;
    std::string selected;
  };
  const LibraryEntry added{.id = GameID{"my-game"},
                           .title = "My Game",
                           .origin = Origin::added,
                           .bottle = BottleID::games()};
  for (const Case& c : std::vector<Case>{{"an added game", {added}, "my-game"},
                                         {"nothing of the player's", {}, "set-up-steam"}}) {
    // Replaces all entries, so the second case also clears the game that the first one added. It
    // is done before the model is made, as the start builds its library from the stored file.
    LibraryStore::shared()->update([&](LibraryFile& file) { file.entries = c.entries; });
    auto model = makeLive();
    ASSERT_TRUE(drainUntil([&] { return !model->view->games.empty(); })) << c.what;
    // Runs whatever is still queued once the first view is out, so both selections are read in
    // their settled state.
    main->drain();
    EXPECT_EQ(model->view->selectedID, c.selected) << c.what;
    // The model's own selection says the same, so the settings and the menus name that game.
    EXPECT_EQ(model->selectedID->rawValue, c.selected) << c.what;
  }
}

// The inner block ends the first model before the bottle folder is made. A steam folder among the
// bottles, even an empty one, is enough for the second model to skip the welcome.
TEST_F(ModelTest, AFirstRunStartsWithTheWelcome) {
  {
    auto model = makeLive();
    EXPECT_EQ(model->onboarding.get(), OnboardingState::welcome);
  }
  fs::create_directories(Paths::bottles() / "steam");
  auto model = makeLive();
  EXPECT_EQ(model->onboarding.get(), OnboardingState::done);
}

TEST_F(ModelTest, AStoreBottleThatBecomesReadyChangesOnlyBottleReady) {
  auto model = makeLive();
  // The start's scan has to be over before the counters subscribe, or its own announcements could
  // be counted as the check's.
  drainUntil([&] { return !model->scanning; });
  int engineNotices = 0, bottleNotices = 0, clientNotices = 0;
  model->engineReady.subscribe([&](bool) { ++engineNotices; });
  model->bottleReady.subscribe([&](const auto&) { ++bottleNotices; });
  model->clientReady.subscribe([&](const auto&) { ++clientNotices; });
  // A check that finds the same state as before must not announce anything. This round gives the
  // baseline for the one after the bottle appears.
  model->checkStoreFiles(now);
  EXPECT_EQ(bottleNotices, 0);
  const fs::path prefix = Paths::bottle(BottleID::steam());
  fs::create_directories(prefix);
  // An empty file will do: the test writes no content, and the store still counts as ready.
  testing::writeFile(prefix / "ombrel-ready", "");
  model->checkStoreFiles(now);
  EXPECT_EQ(model->bottleReady.get(), std::set<Store>{Store::steam});
  EXPECT_EQ(bottleNotices, 1);
  EXPECT_EQ(engineNotices, 0);
  EXPECT_EQ(clientNotices, 0);
  drainUntil([&] { return !model->scanning; });
}

TEST_F(ModelTest, SleepAndWakeAreWrittenIntoEveryOpenTimeline) {
  auto model = makeLive();
  const fs::path folder = root / "logs/sessions";
  fs::create_directories(folder);
  auto timeline = std::make_shared<Timeline>("quake", std::nullopt, std::nullopt, now, folder);
  // Registered by hand, so the sleep events have an open timeline to write to without a game being
  // launched.
  model->timelines["quake"] = timeline;
  ASSERT_TRUE(events->sleep);
  events->sleep(true);
  events->sleep(false);
  // Timeline entries are not necessarily on disk when the event returns, so the file is read only
  // after the pending writes are done.
  Timeline::waitForWrites();
  std::ifstream file(timeline->file());
  std::stringstream text;
  text << file.rdbuf();
  const std::string written = text.str();
  const auto sleep = written.find("\"sleep\"");
  const auto wake = written.find("\"wake\"");
  // Both finds are asserted before they are compared. A missing wake would give npos, the largest
  // possible value, and the order check would pass by mistake.
  ASSERT_NE(sleep, std::string::npos) << written;
  ASSERT_NE(wake, std::string::npos) << written;
  EXPECT_LT(sleep, wake);
}

// Only the version differs between offers made here, so two calls with the same version compare
// equal, which the badge test relies on.
UpdateOffer offerOf(std::string version) {
  UpdateOffer offer;
  offer.version = std::move(version);
  return offer;
}

// Three badges come in and one notice goes out: none equals the starting value, ready 2.0 is a
// change, and the second ready 2.0 equals the stored one.
TEST_F(ModelTest, TheUpdateBadgeFollowsOnlyChangedValues) {
  auto model = makeLive();
  int notices = 0;
  model->updateBadge.subscribe([&](UpdateBadge) { ++notices; });
  events->badge(UpdateBadge::none());
  events->badge(UpdateBadge::ready(offerOf("2.0")));
  events->badge(UpdateBadge::ready(offerOf("2.0")));
  EXPECT_EQ(model->updateBadge.get(), UpdateBadge::ready(offerOf("2.0")));
  EXPECT_EQ(notices, 1);
}

TEST_F(ModelTest, ActivationChecksStoreFilesOnlyWhileAGameRuns) {
  auto model = makeLive();
  drainUntil([&] { return !model->scanning; });
  // Moves the clock on, so a check made from here has a different time from the one made at the
  // start.
  now = now.adding(100);
  events->active();
  EXPECT_NE(model->filesCheckedAt, now);
  // The same event is sent again with only the running game changed, so that game alone accounts
  // for the new check time.
  model->running.set(testing::running("quake", {12345}));
  events->active();
  EXPECT_EQ(model->filesCheckedAt, now);
  drainUntil([&] { return !model->scanning; });
}

TEST_F(ModelTest, ChangesAskForOneCoalescedViewRefresh) {
  // The start's engine workers answer after its discovery, as on a busy machine.
  const std::shared_ptr<testing::WorkerHold> late = holdEngineWorkers();
  auto model = makeLive();
  EXPECT_TRUE(drainUntil([&] { return !model->scanning && late->waiting() == 2; }));
  late->release();
  // What the start finds lands before the count begins.
  rest(*model);
  // The snapshot names the selection only while it is a library game.
  model->library.set(GameLibrary({testing::gameWith({.id = GameID{"a"}}),
                                  testing::gameWith({.id = GameID{"b"}}),
                                  testing::gameWith({.id = GameID{"c"}})}));
  // Lets the refresh caused by the new library finish before counting starts, or it would add a
  // view to the total.
  main->drain();
  int published = 0;
  model->view.subscribe([&](const ViewState&) { ++published; });
  // Each set asks for a refresh, but they share the one pending request. The snapshot is built
  // later, so it carries c, the last value, and neither a nor b is published.
  model->selectedID.set(GameID{"a"});
  model->selectedID.set(GameID{"b"});
  model->selectedID.set(GameID{"c"});
  EXPECT_TRUE(model->viewPending);
  rest(*model);
  EXPECT_EQ(published, 1);
  EXPECT_EQ(model->view->selectedID, "c");
  EXPECT_FALSE(model->viewPending);
}

// The flag changes only the action, from opening the store to showing it; the sentence is the same
// either way.
TEST(ReadyText, NamesTheStoreAndItsAction) {
  EXPECT_EQ(AppModel::readyText(Store::steam, false),
            (AppModel::TaskEnd{"Steam is ready", ActivityAction::open(Store::steam)}));
  EXPECT_EQ(AppModel::readyText(Store::steam, true),
            (AppModel::TaskEnd{"Steam is ready", ActivityAction::showStore(Store::steam)}));
}

}  // namespace
}  // namespace ombrel
