/*
 * Checks what a game's Steam launch options do to a press of Play, and how the model changes them.
 * The options live in the Steam account's files inside the bottle, which the fixture writes and
 * reads back, so a test sees what is really stored. A switch that picks an unwanted renderer stops
 * the start once and posts an issue; the model remembers the warned text, so a second press goes
 * ahead. The later tests cover the repair that puts in DirectX 11, the sheet that edits the text,
 * and the closing of Steam, which would otherwise write its own copy back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "bottles/bottle.h"
#include "model/task_runner.h"
#include "model_fixture.h"
#include "play_fixture.h"
#include "support/game_builder.h"
#include "support/logged_events.h"
#include "support/store_queue_testing.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;
using Field = SteamLaunchOptions::Field;

constexpr std::int64_t portal = 620;
// Must name the same app as portal above: the account's files are keyed by the number, the library
// by this ID.
const std::string portalID = "steam:620";

// The stand-in's issues, with the context's detail as their message; keeps each context.
class DetailCatalog final : public IssueCatalog {
 public:
  // Keeps the context because the finished issue shows only part of it; the game, its ID and the
  // store can be checked nowhere else in these tests.
  Issue issue(IssueCode code, const std::optional<ActivityItem::Scope>& scope,
              const IssueContext& context) const override {
    contexts.emplace_back(code, context);
    Issue made = IssueCatalogStandIn().issue(code, scope, context);
    made.message = context.detail.value_or("");
    return made;
  }
  // Mutable because issue() is const in the interface but has to record its calls.
  mutable std::vector<std::pair<IssueCode, IssueContext>> contexts;
};

class SteamLaunchSettingsTest : public ModelTest {
 protected:
  void SetUp() override {
    // The catalog goes into the ports before makeLive, since the model is built from setup.
    setup.ports.issues = catalog;
    model = makeLive();
    // Runs what makeLive queued on the main loop, so that it can't land after the library is
    // replaced below.
    main->drain();
    // The account files go into the Steam bottle's own prefix, the same place that stored() and
    // check() read from.
    steam.prefix = Bottle(Store::steam).prefix();
    steam.writeAccount();
    useGame(gameWith({.id = GameID{portalID},
                      .title = "Portal",
                      .bottle = BottleID(Store::steam),
                      .launch = LaunchMethod::steam(portal),
                      .store = Store::steam,
                      .steamAppID = portal}));
  }
  // Also adds a second game without a Steam app ID, which tests use as the game that has no launch
  // options. The fixture's game is replaced too, so later calls see the same settings as the
  // library.
  void useGame(Game value) {
    game = std::move(value);
    model->library.set(GameLibrary({game, gameWith({.id = GameID{"added"}})}));
  }
  void options(const std::string& text) { steam.writeApps(SteamAccountFiles::app(portal, text)); }
  std::optional<std::string> stored() const {
    return SteamLaunchOptions::read(portal, steam.prefix);
  }
  // Marks the client as running in the model's snapshot; no process is started.
  void steamRuns() {
    model->running.modify([](Processes::Snapshot& s) { s.clients.insert(Store::steam); });
  }
  // The check as a press makes it, with the options read from the account's file.
  bool check(const Game& pressed) {
    // True means that the start is held back and an issue is posted; false lets it go on.
    return model->checkSteamRenderer(pressed, SteamLaunchOptions::read(portal, steam.prefix));
  }
  std::vector<Issue> issuesOf(IssueCode code) const {
    std::vector<Issue> found;
    for (const Issue& issue : model->tasks->issues)
      if (issue.code == code) found.push_back(issue);
    return found;
  }

  // Shared with the model's ports, so the test can read the contexts after the model has filled
  // them.
  std::shared_ptr<DetailCatalog> catalog = std::make_shared<DetailCatalog>();
  std::shared_ptr<AppModel> model;
  SteamAccountFiles steam;
  Game game = gameWith({});
};

TEST_F(SteamLaunchSettingsTest, VulkanStopsTheStartOnceWithTheIssue) {
  options("-vulkan -novid");
  EXPECT_TRUE(check(game));
  const auto issues = issuesOf(IssueCode::steamRendererOption);
  ASSERT_EQ(issues.size(), 1u);
  // The text is -vulkan -novid, and just the switch that offends is passed on as the detail.
  EXPECT_EQ(issues[0].message, "-vulkan") << "the first offending switch is the detail";
  // The issue names the game: its texts say which one, and it belongs to that game.
  EXPECT_EQ(issues[0].scope, ActivityItem::Scope::game(portalID));
  ASSERT_EQ(catalog->contexts.size(), 1u);
  const IssueContext& context = catalog->contexts[0].second;
  EXPECT_EQ(context.game, "Portal");
  EXPECT_EQ(context.gameID, portalID);
  EXPECT_EQ(context.store, Store::steam);
  EXPECT_TRUE(model->runner().retries.contains(issues[0].id)) << "Try again advances the game";
  EXPECT_EQ(model->selectedID->rawValue, portalID);
  const auto logged = loggedEvents("model", "steam.renderer-option");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0]["game"], portalID);
  EXPECT_EQ(logged[0]["option"], "-vulkan");

  // Pressing Play again starts the game with its options as they are.
  EXPECT_FALSE(check(game));
  EXPECT_EQ(issuesOf(IssueCode::steamRendererOption).size(), 1u);
  EXPECT_EQ(loggedEvents("model", "steam.renderer-option").size(), 1u);

  // Any change of the text in Steam warns again.
  options("-vulkan -novid -high");
  EXPECT_TRUE(check(game));
  // The added -high offends nothing, yet a second event is logged: the whole text is compared with
  // the one warned about, not just the switch.
  EXPECT_EQ(loggedEvents("model", "steam.renderer-option").size(), 2u);
}

struct RendererCase {
  const char* name;
  std::string options;  // empty: the app has no options
  bool tryDirectX12;
  bool stops;
};

// Takes WithParamInterface and not TestWithParam, which would bring in a second Test base beside
// the one from the fixture.
class SteamRendererCheckTest : public SteamLaunchSettingsTest,
                               public ::testing::WithParamInterface<RendererCase> {};

TEST_P(SteamRendererCheckTest, StopsOnlyForAnOffendingSwitch) {
  Game changed = game;
  changed.settings.tryDirectX12 = GetParam().tryDirectX12;
  // A choice the player stored, not one made by default.
  model->librarySources.file.settings[portalID].tryDirectX12 = GetParam().tryDirectX12;
  // Puts the changed game into the library and into game, so that the check sees the setting both
  // on the game and in the stored file.
  useGame(changed);
  options(GetParam().options);
  EXPECT_EQ(check(game), GetParam().stops);
  EXPECT_EQ(issuesOf(IssueCode::steamRendererOption).size(), GetParam().stops ? 1u : 0u);
}

// The -dx12 switch stops the start unless the player allowed DirectX 12, and -vulkan stops it even
// then. The switch -force-glcore45 is caught by how it begins. The switch -dx11 and an empty text
// pass.
INSTANTIATE_TEST_SUITE_P(
    Switches, SteamRendererCheckTest,
    ::testing::Values(RendererCase{"DirectX12Allowed", "-dx12", true, false},
                      RendererCase{"DirectX12NotAllowed", "-dx12", false, true},
                      RendererCase{"VulkanEvenWithDirectX12", "-vulkan", true, true},
                      RendererCase{"OpenGLPrefix", "-force-glcore45", false, true},
                      RendererCase{"DirectX11", "-dx11 -novid", false, false},
                      RendererCase{"NoOptions", "", false, false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(SteamLaunchSettingsTest, NoStopWithoutSteamOrItsFiles) {
  options("-vulkan");
  // The account's file does hold -vulkan, so it is the lack of a Steam app ID that lets this game
  // go on.
  EXPECT_FALSE(check(gameWith({.id = GameID{"added"}})));
  fs::remove_all(steam.steam() / "userdata");
  EXPECT_FALSE(check(game)) << "unreadable options let the start go on";
  EXPECT_TRUE(model->tasks->issues.empty());
}

TEST_F(SteamLaunchSettingsTest, PlayWithAnOffendingSwitchStartsNothingUntilPressedAgain) {
  options("-vulkan");
  // With readiness clear and the engine ready, the launch options are the one thing left that can
  // hold the start back.
  model->runner().readiness = clearReadiness(root.path());
  model->engineReady.set(true);
  std::atomic<int> starts = 0;
  // Counts the starts without launching anything. The count is atomic because the starter may run
  // on a worker.
  model->starters.store = [&starts](auto&&...) { ++starts; };
  const std::string key = TaskCenter::launchKey(portalID);

  model->start(game);
  // The press returns before the options are read. Without this wait the checks below would hold
  // simply because nothing had happened yet.
  ASSERT_TRUE(drainUntil([&] { return model->launchOptionReads.empty(); }));
  EXPECT_EQ(issuesOf(IssueCode::steamRendererOption).size(), 1u);
  EXPECT_FALSE(model->launches->contains(portalID));
  EXPECT_FALSE(model->runner().isRunning(key));
  EXPECT_FALSE(model->timelines.contains(portalID));
  EXPECT_EQ(starts.load(), 0);

  // Warned once for these options, the next press goes ahead and the warning goes with it.
  model->start(game);
  ASSERT_TRUE(drainUntil([&] { return model->launches->contains(portalID); }));
  EXPECT_TRUE(model->runner().isRunning(key));
  EXPECT_TRUE(issuesOf(IssueCode::steamRendererOption).empty());
  ASSERT_TRUE(drainUntil([&] { return starts.load() == 1; }));
  // The starter holds a reference to the local count, so the task has to be over before the test
  // returns.
  model->runner().cancel(key);
  ASSERT_TRUE(drainUntil([&] { return !model->runner().isRunning(key); }));
}

TEST_F(SteamLaunchSettingsTest, APressReadsTheOptionsOnAWorkerOnceAndStartsWhenTheyAreIn) {
  options("-novid");
  model->runner().readiness = clearReadiness(root.path());
  model->engineReady.set(true);
  std::atomic<int> starts = 0;
  model->starters.store = [&starts](auto&&...) { ++starts; };
  // Shared with the reader, which may outlive a failed assertion; the gate opens at the end
  // whatever happens, so the model's workers can be joined.
  struct Read {
    std::atomic<int> count = 0;
    // Tells the test which thread made the first read.
    std::promise<std::thread::id> by;
    std::promise<void> gate;
    // A shared future lets more than one reader wait at the same gate. It is made from gate, so it
    // has to be declared after it.
    std::shared_future<void> open = gate.get_future().share();
  };
  auto read = std::make_shared<Read>();
  struct Opens {
    std::shared_ptr<Read> read;
    ~Opens() { read->gate.set_value(); }
  };
  // Held in an optional so the test can open the gate early with reset(); if an assertion returns
  // first, the destructor opens it.
  std::optional<Opens> opens(std::in_place, read);
  // Captures the shared pointer by value, so the gate and the counter last as long as the reader
  // does.
  model->storeQueueSeams.readLaunchOptions = [read](std::int64_t appID, const fs::path& bottle) {
    // Only the first read sets the promise, because setting it twice would throw. A second read
    // still shows in the count.
    if (++read->count == 1) read->by.set_value(std::this_thread::get_id());
    read->open.wait();
    return SteamLaunchOptions::read(appID, bottle);
  };
  const std::string key = TaskCenter::launchKey(portalID);

  model->start(game);
  std::future<std::thread::id> readBy = read->by.get_future();
  // The time limit turns a press that never reads into a failure and not an endless wait.
  ASSERT_EQ(readBy.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "the press never read the options";
  EXPECT_NE(readBy.get(), std::this_thread::get_id()) << "a large file is read off the main thread";
  // Pressed again while the first read runs: still one read and, later, one start.
  model->start(game);
  main->drain();
  EXPECT_EQ(read->count.load(), 1);
  EXPECT_FALSE(model->launches->contains(portalID)) << "nothing starts before the options are in";

  // Opens the gate. Two presses then come to one start, since the second one joined the read
  // already under way.
  opens.reset();
  ASSERT_TRUE(drainUntil([&] { return starts.load() == 1; }));
  EXPECT_EQ(read->count.load(), 1);
  EXPECT_TRUE(model->launchOptionReads.empty());
  model->runner().cancel(key);
  ASSERT_TRUE(drainUntil([&] { return !model->runner().isRunning(key); }));
}

// The offending -vulkan gives way to -dx11 while -novid is kept, and a backup is left beside the
// account's file. The new text passes the check.
TEST_F(SteamLaunchSettingsTest, TheRepairWritesDirectX11AndWarnsAfresh) {
  options("-vulkan -novid");
  ASSERT_TRUE(check(game));
  model->useDirectX11(portalID);
  EXPECT_EQ(stored(), "-dx11 -novid");
  EXPECT_TRUE(fs::exists(steam.localConfig().string() + ".ombrel-backup"));
  EXPECT_TRUE(model->rendererWarned.empty());
  EXPECT_FALSE(check(game));

  // Put back by hand, the same options warn again since the repair forgot the warning.
  options("-vulkan -novid");
  EXPECT_TRUE(check(game));
}

TEST_F(SteamLaunchSettingsTest, WhileSteamRunsTheRepairClosesItFirst) {
  options("-vulkan");
  steamRuns();
  // The change waits for the closing task, so right after the call the old text is still stored.
  // Once Steam is closed, -vulkan becomes -dx11.
  model->fixSteamRenderer(portalID);
  const auto active = model->tasks->active();
  ASSERT_EQ(active.size(), 1u);
  EXPECT_EQ(active[0].title, "Closing Steam");
  EXPECT_EQ(stored(), "-vulkan") << "Steam would write its own copy back";
  ASSERT_TRUE(drainUntil([&] { return stored() == "-dx11"; }));
}

TEST_F(SteamLaunchSettingsTest, AFailedWriteTellsThePlayerWhatToRemove) {
  options("-force-vulkan -dx12 -novid");
  // Every write fails through this seam, so the stored text must stay as it was.
  model->storeQueueSeams.writeLaunchOptions = [](std::string_view, std::int64_t, const fs::path&) {
    throw SteamLaunchOptions::Error(SteamLaunchOptions::Problem::unreadable);
  };
  // DirectX 12 is allowed here, so -force-vulkan alone stops the start. The message still asks the
  // player to remove -dx12 as well, since the repair would have replaced both.
  model->librarySources.file.settings[portalID].tryDirectX12 = true;
  Game dx12 = game;
  dx12.settings.tryDirectX12 = true;
  useGame(dx12);
  ASSERT_TRUE(check(game));
  model->useDirectX11(portalID);
  EXPECT_EQ(stored(), "-force-vulkan -dx12 -novid");
  const auto failed = issuesOf(IssueCode::unexpected);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].scope, ActivityItem::Scope::game(portalID));
  EXPECT_EQ(catalog->contexts.back().second.game, "Portal");
  EXPECT_EQ(catalog->contexts.back().second.gameID, portalID);
  EXPECT_EQ(failed[0].message,
            "Ombrel couldn’t change the launch options. In Steam, right-click Portal › "
            "Properties and remove -force-vulkan -dx12.");
  EXPECT_EQ(loggedEvents("model", "steam.launch-options-failed").size(), 1u);
  EXPECT_FALSE(model->rendererWarned.empty()) << "the warning stands while the options do";
}

TEST_F(SteamLaunchSettingsTest, TheSheetEditsOnlyWhileSteamIsClosed) {
  options("-novid");
  EXPECT_EQ(model->steamLaunchOptionsField(portalID), Field{Field::Editable{"-novid"}});
  EXPECT_EQ(model->steamLaunchOptionsField("added"), Field{Field::Unavailable{}});
  EXPECT_EQ(model->steamLaunchOptionsField("missing"), Field{Field::Unavailable{}});

  int notices = 0;
  model->onChange([&] { ++notices; });
  model->setSteamLaunchOptions("-novid -high", portalID);
  EXPECT_EQ(stored(), "-novid -high");
  EXPECT_GE(notices, 1) << "the sheet reads the field again";

  // The same text again writes nothing.
  fs::remove(steam.localConfig().string() + ".ombrel-backup");
  model->setSteamLaunchOptions("-novid -high", portalID);
  EXPECT_FALSE(fs::exists(steam.localConfig().string() + ".ombrel-backup"));

  steamRuns();
  EXPECT_EQ(model->steamLaunchOptionsField(portalID),
            (Field{Field::SteamOpen{"-novid -high", true}}));
  // While Steam is open the change is dropped, not kept for later, and the stored text stays the
  // same.
  model->setSteamLaunchOptions("-dx11", portalID);
  EXPECT_EQ(stored(), "-novid -high");

  // Without the account's files the field is unavailable even though Steam still counts as
  // running.
  fs::remove_all(steam.steam() / "userdata");
  EXPECT_EQ(model->steamLaunchOptionsField(portalID), Field{Field::Unavailable{}});
}

// Unlike a failed repair, a failed edit from the sheet posts no issue, though it is logged under
// the same event.
TEST_F(SteamLaunchSettingsTest, AFailedWriteFromTheSheetIsOnlyLogged) {
  options("-novid");
  model->storeQueueSeams.writeLaunchOptions = [](std::string_view, std::int64_t, const fs::path&) {
    throw SteamLaunchOptions::Error(SteamLaunchOptions::Problem::unreadable);
  };
  model->setSteamLaunchOptions("-high", portalID);
  EXPECT_EQ(loggedEvents("model", "steam.launch-options-failed").size(), 1u);
  EXPECT_TRUE(model->tasks->issues.empty());
}

TEST_F(SteamLaunchSettingsTest, QuittingSteamForTheOptionsClosesItOnlyWhenItRuns) {
  options("-novid");
  // With Steam closed there is nothing to quit, so no activity may appear.
  model->quitSteamForLaunchOptions();
  EXPECT_TRUE(model->tasks->activities.empty());
  steamRuns();
  model->quitSteamForLaunchOptions();
  ASSERT_EQ(model->tasks->active().size(), 1u);
  EXPECT_EQ(model->tasks->active()[0].title, "Closing Steam");
  // Lets the closing task end before the fixture is torn down.
  ASSERT_TRUE(drainUntil([&] { return model->runner().runningCount() == 0; }));
}

TEST_F(SteamLaunchSettingsTest, ADemoChangesNoOptions) {
  options("-vulkan");
  model->isDemo = true;
  model->useDirectX11(portalID);
  model->setSteamLaunchOptions("-novid", portalID);
  // Steam is marked as running, so the quit below would have something to close if the demo didn't
  // hold it back.
  steamRuns();
  model->quitSteamForLaunchOptions();
  EXPECT_EQ(stored(), "-vulkan");
  EXPECT_TRUE(model->tasks->activities.empty());
}

}  // namespace
}  // namespace ombrel::testing
