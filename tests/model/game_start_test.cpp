/*
 * Exercises a game launch from the press on play until the game runs, closes, fails, is cancelled
 * or is given up. The first tests check plain values: how a report's text becomes a step, and how
 * the list of steps grows. The rest build a model whose starters are lambdas, so no game is run,
 * and feed it process snapshots through `poll`. Two clocks are moved by hand: `suspending` for the
 * launch's own limits and `now` for what follows a launch. Starters run off the test's thread, so
 * the tests use `drainUntil` to let the main queue work until an effect is visible, and take a
 * timeline before the launch ends, because the model may drop it then.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>

#include "base/paths.h"
#include "engine/engine_features.h"
#include "model/launch_steps.h"
#include "model/task_runner.h"
#include "platform/process.h"
#include "play_fixture.h"
#include "support/string_table.h"

namespace ombrel::testing {
namespace {

using Step = LaunchProgress::Step;
using namespace std::chrono_literals;

// `stepOf` gets the report's text, the game's store if it has one, and the game's title. The
// restarting and opening steps carry a store, so the same text gives no step when the store is
// missing: "Opening Steam" is a step for a Steam game and nothing for a direct one. Text that
// matches no step, such as "Backing up saves", also gives nullopt.
TEST(LaunchStepsTest, ReportsAreReadIntoTheStepTheirSenderIsIn) {
  struct Case {
    const char* text;
    std::optional<Store> store;
    std::optional<Step> expected;
  };
  const Case cases[] = {
      {"Unpacking the engine", std::nullopt, Step::installingEngine()},
      {"Engine ready", Store::steam, Step::installingEngine()},
      {"Downloading the engine", std::nullopt, Step::installingEngine()},
      {"Restarting Steam with your new settings", Store::steam,
       Step::restartingStore(Store::steam)},
      {"Restarting Steam", std::nullopt, std::nullopt},
      {"Preparing shaders", std::nullopt, Step::preparingShaders()},
      {"Building Shaders for Portal", Store::steam, Step::preparingShaders()},
      {"Opening Steam", Store::steam, Step::openingStore(Store::steam)},
      {"Opening Steam", std::nullopt, std::nullopt},
      {"Starting Portal", Store::steam, Step::startingGame()},
      {"Backing up saves", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LaunchSteps::stepOf(c.text, c.store, "Portal"), c.expected) << c.text;
}

// The starters report through the localiser: the translated reports name the same steps.
TEST(LaunchStepsTest, ReportsInThePlayersLanguageAreReadIntoTheirSteps) {
  // `%@` stands for the store's name or the game's title. Three of these templates begin with it,
  // so a match on the opening words can't work: "Steam wird geöffnet" and "Portal wird gestartet"
  // are told apart by what follows the name.
  const auto german =
      speak({"de"}, {{"Checking the engine", "Engine wird geprüft"},
                     {"Restarting %@ with your new settings", "%@ startet mit neuen Einstellungen"},
                     {"Preparing shaders", "Vorbereitung der Schattierer"},
                     {"Opening %@", "%@ wird geöffnet"},
                     {"Starting %@", "%@ wird gestartet"}});
  struct Case {
    const char* text;
    std::optional<Store> store;
    std::optional<Step> expected;
  };
  // The shader row has " für Portal" after the translated text and must still match. The last two
  // rows differ in the title alone: the game is Portal, so "Quake wird gestartet" names no step.
  const Case cases[] = {
      {"Engine wird geprüft", std::nullopt, Step::installingEngine()},
      {"Steam startet mit neuen Einstellungen", Store::steam, Step::restartingStore(Store::steam)},
      {"Vorbereitung der Schattierer für Portal", Store::steam, Step::preparingShaders()},
      {"Steam wird geöffnet", Store::steam, Step::openingStore(Store::steam)},
      {"Steam wird geöffnet", std::nullopt, std::nullopt},
      {"Portal wird gestartet", std::nullopt, Step::startingGame()},
      {"Quake wird gestartet", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LaunchSteps::stepOf(c.text, c.store, "Portal"), c.expected) << c.text;
}

// The second argument says whether the engine is ready; when it isn't, installing it comes first.
// A store adds its opening step directly before the game's start, which stays last in each list
// here.
TEST(LaunchProgressTest, FirstStepsDependOnTheEngineAndTheStore) {
  EXPECT_EQ(LaunchProgress::initialSteps(std::nullopt, true),
            (std::vector<Step>{Step::preparingShaders(), Step::startingGame()}));
  EXPECT_EQ(LaunchProgress::initialSteps(std::nullopt, false),
            (std::vector<Step>{Step::installingEngine(), Step::preparingShaders(),
                               Step::startingGame()}));
  EXPECT_EQ(LaunchProgress::initialSteps(Store::steam, false),
            (std::vector<Step>{Step::installingEngine(), Step::preparingShaders(),
                               Step::openingStore(Store::steam), Step::startingGame()}));
  // Where no warm-up can run, no shader step is listed.
  constexpr auto none = LaunchProgress::WarmUp::none;
  EXPECT_EQ(LaunchProgress::initialSteps(std::nullopt, true, none),
            (std::vector<Step>{Step::startingGame()}));
  EXPECT_EQ(LaunchProgress::initialSteps(Store::steam, false, none),
            (std::vector<Step>{Step::installingEngine(), Step::openingStore(Store::steam),
                               Step::startingGame()}));
}

// The list begins as opening Steam, starting the game. The restart goes in front of both, then the
// shaders go after the restart but still before the opening. The second shader report finds its
// step listed and adds nothing, so four steps remain.
TEST(LaunchProgressTest, AStepTheLaunchDidntListGoesBeforeTheStoreAndTheGame) {
  LaunchProgress progress;
  progress.steps = LaunchProgress::initialSteps(Store::steam, true, LaunchProgress::WarmUp::none);
  progress.show(Step::restartingStore(Store::steam), "Restarting Steam", std::nullopt);
  progress.show(Step::preparingShaders(), "Preparing shaders", 0.2);
  progress.show(Step::preparingShaders(), "Preparing shaders", 0.4);
  EXPECT_EQ(progress.steps,
            (std::vector<Step>{Step::restartingStore(Store::steam), Step::preparingShaders(),
                               Step::openingStore(Store::steam), Step::startingGame()}));
  EXPECT_EQ(progress.current, Step::preparingShaders());
}

// `awaitingWindow` gives the progress to show once the request is out and the window is awaited:
// text and fraction are cleared, while what is known of the store's client is kept.
TEST(LaunchProgressTest, AwaitingTheWindowShowsTheLastStepAsSent) {
  LaunchProgress progress;
  progress.storeOpen = true;
  progress.detail = "Preparing shaders";
  progress.fraction = 0.4;
  // With no steps listed there is no last one to show, so the game's start is taken.
  EXPECT_EQ(progress.awaitingWindow().current, Step::startingGame());
  // A list that doesn't end in the game's start shows that the last entry is used and not a fixed
  // step: Battle.net's opening is expected, not Steam's.
  progress.steps = {Step::openingStore(Store::steam), Step::openingStore(Store::battlenet)};
  const LaunchProgress waiting = progress.awaitingWindow();
  EXPECT_EQ(waiting.current, Step::openingStore(Store::battlenet));
  EXPECT_TRUE(waiting.requestSent);
  EXPECT_TRUE(waiting.waitingForWindow);
  EXPECT_TRUE(waiting.storeOpen);
  EXPECT_FALSE(waiting.detail || waiting.fraction);
}

// Repeated reports of one step must not repeat it in the list. With a shader step already listed,
// the restart goes in front of that too.
TEST(LaunchProgressTest, ARestartJoinsTheStepsOnceBeforeTheShaders) {
  LaunchProgress progress;
  progress.steps = LaunchProgress::initialSteps(Store::steam, true);
  for (int i = 0; i < 3; ++i)
    progress.show(Step::restartingStore(Store::steam), "Restarting Steam", std::nullopt);
  EXPECT_EQ(progress.steps,
            (std::vector<Step>{Step::restartingStore(Store::steam), Step::preparingShaders(),
                               Step::openingStore(Store::steam), Step::startingGame()}));
  // Showing a restart also marks the store as starting, which the tests of the whole launch rely
  // on again further down.
  EXPECT_TRUE(progress.storeStarting);

  // A progress without steps gets just the one shown; the game's start isn't added along with it.
  LaunchProgress bare;
  bare.show(Step::restartingStore(Store::steam), "Restarting Steam", std::nullopt);
  EXPECT_EQ(bare.steps, (std::vector<Step>{Step::restartingStore(Store::steam)}));
}

// 1.7 is shown as 1.0 and -0.2 as 0.0. NaN needs care of its own, since each comparison with it is
// false and a plain clamp would let it through; it is shown as 0.0. Without a fraction the text
// passed along isn't shown either.
TEST(LaunchProgressTest, AFractionIsKeptWithinZeroAndOneAndItsAbsenceClearsTheDetail) {
  struct Case {
    std::optional<double> fraction;
    std::optional<double> shown;
    std::optional<std::string> detail;
  };
  for (const Case& c : {Case{1.7, 1.0, "Preparing shaders"}, Case{-0.2, 0.0, "Preparing shaders"},
                        Case{std::nan(""), 0.0, "Preparing shaders"},
                        Case{std::nullopt, std::nullopt, std::nullopt}}) {
    LaunchProgress progress;
    // An earlier text is put in first, so the row without a fraction proves that the detail is
    // cleared and not just left unset.
    progress.detail = "earlier";
    progress.show(Step::preparingShaders(), "Preparing shaders", c.fraction);
    EXPECT_EQ(progress.fraction, c.shown);
    EXPECT_EQ(progress.detail, c.detail);
    EXPECT_EQ(progress.current, Step::preparingShaders());
  }
}

// Holds a starter until the test lets it go, or its stop is asked.
struct Hold {
  std::mutex lock;
  // The `_any` variant is needed because `std::condition_variable` has no wait that takes a stop
  // token.
  std::condition_variable_any open;
  // Open from the beginning, so a starter runs straight through unless the test calls `close`
  // before the start.
  bool released = true;
  void close() {
    std::scoped_lock guard(lock);
    released = false;
  }
  // Stays open afterwards: later waits return at once until `close` is called again. Tests that
  // start several games have to close it before each start they want held.
  void release() {
    std::scoped_lock guard(lock);
    released = true;
    open.notify_all();
  }
  void wait(std::stop_token stop) {
    std::unique_lock guard(lock);
    // The wait returns the predicate's value, so false means a stop was asked while still closed.
    // If the hold is released and a stop is asked as well, the release wins and nothing is thrown.
    if (!open.wait(guard, stop, [this] { return released; })) throw CancellationError();
  }
};

// The stand-in's issues; keeps the context each was made with.
class ContextCatalog final : public IssueCatalog {
 public:
  Issue issue(IssueCode code, const std::optional<ActivityItem::Scope>& scope,
              const IssueContext& context) const override {
    contexts.emplace_back(code, context);
    return IssueCatalogStandIn().issue(code, scope, context);
  }
  // Searches from the newest entry back. The catalog outlives the models a test makes anew, so an
  // issue of the same code from an earlier case may still be in the list. Gives nullopt when no
  // issue of that code was made.
  std::optional<IssueContext> last(IssueCode code) const {
    for (auto made = contexts.rbegin(); made != contexts.rend(); ++made)
      if (made->first == code) return made->second;
    return std::nullopt;
  }
  // Mutable because `issue` is const in the interface but has to record its calls.
  mutable std::vector<std::pair<IssueCode, IssueContext>> contexts;
};

// Fixture with one direct game and one Steam game, both started by the same recording starter.
// `report`, `hold` and `fail` steer that starter; set `report` before the start, since it is read
// as soon as the starter runs. A test that changes `setup` calls `SetUp`, `makePlayModel` or
// `remakeWith` afterwards, so that the new model is made with the change.
class GameStartTest : public PlayTest {
 protected:
  void SetUp() override {
    setup.ports.issues = catalog;
    makePlayModel();
    // With the engine ready no installing step is listed, which the step lists expected below
    // count on.
    model->engineReady.set(true);
    model->library.set(GameLibrary({direct, steam}));
    // Records the start, sends the report, waits on `hold`, then fails if asked. The record and
    // the report come before the wait, so a test can look at both while the start is still held.
    const AppModel::GameStarter starter =
        [this](const Game& game, const GameLibrary& library, const std::filesystem::path& folder,
               const Preferences&, Timeline*, LaunchControl*, const ProgressCallback& progress,
               std::stop_token stop) {
          {
            // The lock is given up before the wait on `hold`. Kept any longer, it would block
            // `startedGames` on the test's thread, the one that has to release the hold.
            std::scoped_lock guard(lock);
            started.push_back(game.id.rawValue);
            libraries.push_back(library);
            engines.push_back(folder);
          }
          if (report) progress(*report, 0.5);
          hold.wait(stop);
          // Read after the hold, so a test may set `fail` while the starter is held and then
          // release it into the failure.
          if (fail) throw OmbrelError("The bottle couldn’t be prepared.", IssueCode::engineDamaged);
        };
    model->starters.direct = starter;
    model->starters.store = starter;
  }
  void TearDown() override {
    // The hold goes first: some tests end with it closed, and a starter still waiting there must
    // be let go before the model is destroyed.
    hold.release();
    model.reset();
  }

  // A model of its own with only the game, whose start does nothing but go out.
  void remakeWith(const Game& game) {
    // The direct starter alone is replaced, so this suits games without a store. The new starter
    // ignores `hold`, `report` and `fail`, and its starts don't show up in `startedGames`.
    makePlayModel();
    model->engineReady.set(true);
    model->library.set(GameLibrary({game}));
    model->starters.direct = [](auto&&...) {};
  }
  // Needs the launch to be there. The result refers into the model's current map, so ask again
  // after each drain or poll and don't keep it.
  const LaunchProgress& progress(const std::string& id) { return model->launches->at(id); }
  // Returns a copy made under the lock, as a starter may be adding to the list on its own thread.
  std::vector<std::string> startedGames() {
    std::scoped_lock guard(lock);
    return started;
  }
  // Looks at the code alone, so an issue of another game or an earlier case counts too; tests that
  // care compare the issue's id.
  bool hasIssue(IssueCode code) {
    const auto& issues = model->tasks->issues;
    return std::any_of(issues.begin(), issues.end(),
                       [&](const Issue& issue) { return issue.code == code; });
  }

  // Made once per test and handed to each model `SetUp` or `remakeWith` builds, since both use the
  // same `setup`.
  std::shared_ptr<ContextCatalog> catalog = std::make_shared<ContextCatalog>();
  Game direct = directGame("user:quake");
  Game steam = steamGame("steam:400", 400);
  Hold hold;
  std::optional<std::string> report;
  bool fail = false;
  // Guards the three lists below. The starter adds one entry to each per start, so the same index
  // in all three belongs to the same start.
  std::mutex lock;
  std::vector<std::string> started;
  std::vector<GameLibrary> libraries;
  std::vector<std::filesystem::path> engines;
};

TEST_F(GameStartTest, APressMovesThroughTheStepsUntilTheGameRuns) {
  report = "Preparing shaders";
  // Closed so the launch stays at the reported step long enough to be looked at; otherwise the
  // start could be over before the first check.
  hold.close();
  model->start(direct);
  const std::string id = direct.id.rawValue;
  ASSERT_TRUE(model->launches->contains(id));
  // No warm-up helper here: the shaders are listed once a start reports them.
  EXPECT_EQ(progress(id).steps, (std::vector<Step>{Step::startingGame()}));
  EXPECT_EQ(progress(id).current, Step::startingGame());
  EXPECT_EQ(progress(id).startedAt, now);
  EXPECT_FALSE(progress(id).requestSent);
  // A press gives the launch its timeline, its control and its running task at once, before the
  // starter has reported anything.
  EXPECT_TRUE(model->timelines.contains(id));
  EXPECT_TRUE(model->launchControls.contains(id));
  EXPECT_TRUE(model->runner().isRunning(TaskCenter::launchKey(id)));

  // The report is made on the starter's thread and reaches the progress through the main queue, so
  // it has to be waited for. 0.5 is the fraction the fixture's starter sends.
  ASSERT_TRUE(drainUntil([&] { return progress(id).fraction == 0.5; }));
  EXPECT_EQ(progress(id).steps,
            (std::vector<Step>{Step::preparingShaders(), Step::startingGame()}));
  EXPECT_EQ(progress(id).current, Step::preparingShaders());
  EXPECT_EQ(progress(id).detail, "Preparing shaders");
  // Once the starter returns, the request counts as sent: the step moves from the shaders to the
  // game's start and the report's text goes away.
  hold.release();
  ASSERT_TRUE(drainUntil([&] { return progress(id).requestSent; }));
  EXPECT_EQ(progress(id).current, Step::startingGame());
  EXPECT_FALSE(progress(id).detail);

  // The game started went through the engine folder in use with the library of that moment.
  ASSERT_EQ(startedGames(), std::vector<std::string>{id});
  EXPECT_EQ(engines[0], root / "runtimes" / "ombrel-9.0");
  EXPECT_NE(libraries[0].game(direct.id), nullptr);

  // The game's process appears under pid 4242. The launch then ends well, and what is left to show
  // moves from `launches` to `openingWindows` until the window is there.
  poll(running(id, {4242}));
  ASSERT_TRUE(settleLaunch(id));
  EXPECT_FALSE(model->launches->contains(id));
  EXPECT_EQ(model->playingSince->at(id), now);
  ASSERT_TRUE(model->openingWindows->contains(id));
  EXPECT_TRUE(model->openingWindows->at(id).waitingForWindow);
  EXPECT_FALSE(hasIssue(IssueCode::gameDidntStart));
}

TEST_F(GameStartTest, TheGameThatStartsBecomesTheSelectionWhereverThePlayWasAsked) {
  // Held so that the launch is certainly still listed when the selection is checked.
  hold.close();
  model->select(steam.id.rawValue);
  ASSERT_EQ(model->selectedID.get(), steam.id);
  // As from the menus or the palette, while the page shows another game.
  model->start(direct);
  ASSERT_TRUE(model->launches->contains(direct.id.rawValue));
  EXPECT_EQ(model->selectedID.get(), direct.id);
}

// Three states in which a press must do nothing: no task, no timeline, no call of the starter and
// no change to the launches.
TEST_F(GameStartTest, PressesThatCannotStartChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(AppModel&)> arrange;
    Game game;
  };
  // A copy, so the fixture's own game keeps its way to start for the other rows.
  Game noLaunch = direct;
  noLaunch.launch.reset();
  const Case cases[] = {
      {"a launch in progress",
       [&](AppModel& m) { m.launches.modify([&](auto& map) { map[direct.id.rawValue] = {}; }); },
       direct},
      {"already running", [&](AppModel& m) { m.running.set(running(direct.id.rawValue, {7})); },
       direct},
      {"no way to start", [](AppModel&) {}, noLaunch},
  };
  for (const Case& c : cases) {
    // The rows share one model, so what the previous row arranged is taken away first.
    model->launches.set({});
    model->running.set({});
    c.arrange(*model);
    // Taken after the row is arranged: the first row puts an entry into the launches itself, and
    // that entry must come through the press untouched.
    const auto before = model->launches.get();
    model->start(c.game);
    // Runs whatever the press may have queued; without it a start still waiting in the queue would
    // go unnoticed.
    main->drain();
    EXPECT_EQ(model->launches.get(), before) << c.name;
    EXPECT_FALSE(model->runner().isRunning(TaskCenter::launchKey(direct.id.rawValue))) << c.name;
    EXPECT_TRUE(model->timelines.empty()) << c.name;
  }
  EXPECT_TRUE(startedGames().empty());
}

// A task already at work on the same game makes the task center refuse the launch. All that the
// press had set up by then must be undone, and the arming must be given back.
TEST_F(GameStartTest, ARefusedLaunchLeavesNoProgressEndsItsTimelineAndKeepsTheCaptureArmed) {
  const std::string id = direct.id.rawValue;
  ActivityItem busy;
  busy.id = "game:" + id + "#1";
  busy.scope = ActivityItem::Scope::game(id);
  busy.title = "Removing Quake";
  busy.startedAt = now;
  // Put into the center directly, with no work behind it, so it stands in the way until it is
  // removed by hand.
  model->tasks.modify([&](TaskCenter& center) { center.start(busy, model->storeLookup()); });
  model->armedCaptures.insert(id);

  model->start(direct);
  main->drain();
  EXPECT_FALSE(model->launches->contains(id));
  EXPECT_FALSE(model->timelines.contains(id));
  EXPECT_TRUE(model->captures.empty());
  EXPECT_TRUE(model->armedCaptures.contains(id));
  // The timeline leaves the model but its file stays on disk, closed as cancelled. One file is
  // expected, from the refused press.
  const auto files = Timeline::files(Paths::sessionLogs());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(Timeline::read(files[0])->result, Timeline::Outcome::cancelled);

  // Once nothing is in the way the armed capture records that launch.
  model->tasks.modify([&](TaskCenter& center) { center.remove(busy.id); });
  // The same press now goes through, and the game moves from `armedCaptures` to `captures`.
  model->start(direct);
  EXPECT_FALSE(model->armedCaptures.contains(id));
  EXPECT_TRUE(model->captures.contains(id));
}

// A Steam game armed for recording before the engine changed to one without per-game
// environments plays unrecorded: no frame log is asked for, the overlay isn't forced on for
// the whole Steam bottle, the arming is used up and the launch says why. With them it records.
TEST_F(GameStartTest, AnArmedStoreGameThisEngineCantRecordPlaysUnrecordedAndItsLaunchSaysWhy) {
  // Captured by reference, so each row changes the engine's features without a new model. The
  // second row expects a recording after a first one without, so the features have to be asked for
  // anew at each launch.
  bool gameEnv = false;
  setup.engineFeatures = [&gameEnv] {
    return gameEnv ? std::set<std::string>{std::string(EngineFeature::gameEnv)}
                   : std::set<std::string>{};
  };
  makePlayModel();
  model->engineReady.set(true);
  model->library.set(GameLibrary({steam}));
  // Guarded by `lock`: what the last start was given.
  bool logAsked = false;
  bool overlayForced = false;
  // Notes what the start was given instead of running it: the game's own environment, and the
  // preferences, which are not the game's alone.
  model->starters.store = [&](const Game& game, const GameLibrary&, const std::filesystem::path&,
                              const Preferences& preferences, auto&&...) {
    std::scoped_lock guard(lock);
    logAsked = game.settings.environment.contains("MTL_HUD_LOG_ENABLED");
    overlayForced = preferences.performanceHUD;
  };
  const std::string id = steam.id.rawValue;
  struct Case {
    const char* name;
    bool gameEnv;
    std::optional<std::string> why;
  };
  const Case cases[] = {
      {"without game-env", false,
       "Steam games can’t be recorded with this engine: it can’t give one game an environment "
       "of its own."},
      {"with game-env", true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gameEnv = c.gameEnv;
    model->armedCaptures.insert(id);
    model->start(steam);
    ASSERT_TRUE(model->launches->contains(id));
    EXPECT_FALSE(model->armedCaptures.contains(id)) << "the arming is used up";
    // The arming is used up in both rows, but a capture begins just where there is no reason
    // against it.
    EXPECT_EQ(model->captures.contains(id), !c.why);
    EXPECT_EQ(progress(id).detail, c.why);
    ASSERT_TRUE(drainUntil([&] { return progress(id).requestSent; }));
    {
      std::scoped_lock guard(lock);
      EXPECT_EQ(logAsked, !c.why);
      // False in both rows: even when the game is recorded, the overlay preference stays off for
      // the bottle.
      EXPECT_FALSE(overlayForced);
    }
    Processes::Snapshot playing;
    playing.clients.insert(Store::steam);
    playing.games.insert(id);
    playing.gamePIDs[id] = {501};
    poll(playing);
    ASSERT_TRUE(settleLaunch(id));
    // Ends the play of the first row. Without this the game would still count as running and the
    // second row's press would do nothing.
    if (c.why) poll(Processes::Snapshot{});
  }
}

// A plain game gets 90 seconds after its request, one known to need DirectX 12 gets 12. Each row
// checks one second before its limit that the launch still waits, then moves the clock by that
// last second: 89 + 1 and 11 + 1.
TEST_F(GameStartTest, ALaunchWhoseGameNeverShowsUpGivesUpAtItsLimit) {
  struct Case {
    const char* name;
    bool directX12Only;
    std::chrono::seconds stillWaiting;
    std::chrono::seconds givesUp;
    // A game that needs DirectX 12 won't show later either: its launch ends there.
    bool awaitedLater;
  };
  for (const Case& c : {Case{"plain", false, 89s, 90s, true},
                        Case{"DirectX 12 only", true, 11s, 12s, false}}) {
    Game game = direct;
    game.title = "Quake";
    if (c.directX12Only) {
      game.settings.tryDirectX12 = true;
      CompatReport onlyDirectX12;
      onlyDirectX12.dx12Only = true;
      game.compat = onlyDirectX12;
    }
    // Set before `remakeWith`, which builds the model from `setup`.
    setup.engineFeatures = [] { return std::set<std::string>{"dxmt-d3d12-experimental"}; };
    remakeWith(game);
    const std::string id = game.id.rawValue;

    model->start(game);
    // Taken right after the press, because in the DirectX 12 row the model has dropped its
    // timeline by the time the record is checked.
    const std::shared_ptr<Timeline> timeline = model->timelines.at(id);
    ASSERT_TRUE(drainUntil([&] { return model->launches->at(id).requestSent; })) << c.name;
    suspending += c.stillWaiting;
    // The condition is never met, so this just lets the main queue run for 50 ms. It gives the
    // launch time to look at the moved clock and wrongly give up, if it were going to.
    drainUntil([] { return false; }, 50ms);
    EXPECT_TRUE(model->runner().isRunning(TaskCenter::launchKey(id))) << c.name;
    suspending += c.givesUp - c.stillWaiting;
    ASSERT_TRUE(settleLaunch(id)) << c.name;
    EXPECT_TRUE(hasIssue(IssueCode::gameDidntStart)) << c.name;
    EXPECT_FALSE(model->launches->contains(id)) << c.name;
    EXPECT_FALSE(model->launchControls.contains(id)) << c.name;
    // The issue's texts know the game and whether DirectX 12 is its trouble.
    const std::optional<IssueContext> context = catalog->last(IssueCode::gameDidntStart);
    ASSERT_TRUE(context) << c.name;
    EXPECT_EQ(context->game, "Quake") << c.name;
    EXPECT_EQ(context->gameID, id) << c.name;
    EXPECT_EQ(context->needsDirectX12, c.directX12Only) << c.name;
    EXPECT_EQ(context->canTryDirectX12, c.directX12Only) << c.name;
    const Timeline::Record record = timeline->current();
    // `now` hasn't moved while `suspending` went on by 90 seconds, so the ten minutes are expected
    // to count from the unchanged `now`. The timeline stays open for as long as the game is
    // awaited.
    if (c.awaitedLater) {
      // Over for the player, but the game is still awaited for ten minutes.
      EXPECT_EQ(model->tasks->lateStarts.at(id), now.adding(600)) << c.name;
      EXPECT_TRUE(model->timelines.contains(id)) << c.name;
      EXPECT_EQ(record.result, Timeline::Outcome::open) << c.name;
    } else {
      EXPECT_FALSE(model->tasks->lateStarts.contains(id)) << c.name;
      EXPECT_FALSE(model->timelines.contains(id)) << c.name;
      EXPECT_EQ(record.result, Timeline::Outcome::didntStart) << c.name;
      EXPECT_EQ(record.issue, IssueCode::gameDidntStart) << c.name;
    }
  }
}

// Ten minutes is the first moment that is too late: 540 seconds is still followed, exactly 600 is
// not.
TEST_F(GameStartTest, ALateStartIsFollowedWithinTenMinutesAndGivenUpAfter) {
  struct Case {
    const char* name;
    double after;
    bool followed;
  };
  for (const Case& c : {Case{"nine minutes", 540, true}, Case{"ten minutes", 600, false}}) {
    remakeWith(direct);
    const std::string id = direct.id.rawValue;
    model->start(direct);
    ASSERT_TRUE(drainUntil([&] { return model->launches->at(id).requestSent; }));
    // Uses up the launch's own limit, which turns the launch into a late start with an issue.
    suspending += 90s;
    ASSERT_TRUE(settleLaunch(id));
    // The issue the launch left is the game's, so the late start can clear it.
    const std::string issueID = "gameDidntStart@game:" + id;
    ASSERT_TRUE(std::any_of(model->tasks->issues.begin(), model->tasks->issues.end(),
                            [&](const Issue& issue) { return issue.id == issueID; }))
        << c.name;
    EXPECT_TRUE(model->runner().retries.contains(issueID)) << c.name;
    const std::shared_ptr<Timeline> timeline = model->timelines.at(id);

    now = now.adding(c.after);
    // The rows differ in what the poll sees as well as in the time: the game's process at nine
    // minutes, nothing at ten.
    poll(c.followed ? running(id, {99}) : Processes::Snapshot{});
    // No longer awaited in either row, once because the game came and once because the time was
    // up.
    EXPECT_FALSE(model->tasks->lateStarts.contains(id)) << c.name;
    EXPECT_EQ(model->playingSince->contains(id), c.followed) << c.name;
    const auto& issues = model->tasks->issues;
    EXPECT_EQ(std::any_of(issues.begin(), issues.end(),
                          [&](const Issue& issue) { return issue.id == issueID; }),
              !c.followed)
        << c.name;
    // A game that came late goes on with the same timeline, still open and with the process as its
    // last phase. One given up has its timeline closed as not started and removed from the model.
    const Timeline::Record record = timeline->current();
    EXPECT_EQ(record.phases.back().name, c.followed ? "game_process" : "ended") << c.name;
    EXPECT_EQ(record.result, c.followed ? Timeline::Outcome::open : Timeline::Outcome::didntStart)
        << c.name;
    EXPECT_EQ(model->timelines.contains(id), c.followed) << c.name;
    EXPECT_EQ(model->runner().retries.contains(issueID), !c.followed) << c.name;
  }
}

// With the client closed, the sent request leaves the launch at opening Steam, marked as starting
// the store. With it open, the launch goes straight to starting the game.
TEST_F(GameStartTest, AStoreLaunchOpensTheClientOrStartsTheGameInAnOpenOne) {
  struct Case {
    const char* name;
    bool clientOpen;
    Step afterRequest;
    bool storeStarting;
  };
  for (const Case& c : {Case{"closed client", false, Step::openingStore(Store::steam), true},
                        Case{"open client", true, Step::startingGame(), false}}) {
    model->launches.set({});
    Processes::Snapshot clients;
    if (c.clientOpen) clients.clients.insert(Store::steam);
    // Set directly and not polled, so the press finds the client's state in place without a poll
    // having acted on it.
    model->running.set(clients);
    const std::string id = steam.id.rawValue;
    model->start(steam);
    EXPECT_EQ(model->launches->at(id).steps,
              LaunchProgress::initialSteps(Store::steam, true, LaunchProgress::WarmUp::none))
        << c.name;
    EXPECT_EQ(model->launches->at(id).storeOpen, c.clientOpen) << c.name;
    ASSERT_TRUE(drainUntil([&] { return model->launches->at(id).requestSent; })) << c.name;
    EXPECT_EQ(model->launches->at(id).current, c.afterRequest) << c.name;
    EXPECT_EQ(model->launches->at(id).storeStarting, c.storeStarting) << c.name;

    // The client comes up: the game's own start is next.
    clients.clients.insert(Store::steam);
    poll(clients);
    EXPECT_EQ(model->launches->at(id).current, Step::startingGame()) << c.name;
    EXPECT_TRUE(model->launches->at(id).storeOpen) << c.name;
    clients.games.insert(id);
    clients.gamePIDs[id] = {501};
    poll(clients);
    ASSERT_TRUE(settleLaunch(id)) << c.name;
    // Ends the play, so the next row's press isn't turned away for a game that already runs.
    poll(Processes::Snapshot{});
  }
  // The store queue had nothing to wait for: each press started its game once.
  EXPECT_EQ(startedGames(), (std::vector<std::string>{steam.id.rawValue, steam.id.rawValue}));
}

// In the closed-client row above, the client's appearance moved the launch on to starting the
// game. During a restart it must not: the start is still held and is the one to say when the
// restart is over. The open client is noted all the same.
TEST_F(GameStartTest, ARestartingStoreKeepsItsStepWhenTheClientAppears) {
  report = "Restarting Steam with your new settings";
  hold.close();
  const std::string id = steam.id.rawValue;
  model->start(steam);
  ASSERT_TRUE(drainUntil(
      [&] { return model->launches->at(id).current == Step::restartingStore(Store::steam); }));
  EXPECT_TRUE(model->launches->at(id).storeStarting);
  Processes::Snapshot clients;
  clients.clients.insert(Store::steam);
  poll(clients);
  EXPECT_EQ(model->launches->at(id).current, Step::restartingStore(Store::steam));
  EXPECT_TRUE(model->launches->at(id).storeOpen);
}

// A report in the player's language moves the start to its step and is shown as sent.
TEST_F(GameStartTest, AReportInThePlayersLanguageMovesTheStartToItsStep) {
  // The language has to be set before `localized` is called below, which builds the report from
  // this template.
  const auto german = speak(
      {"de"}, {{"Restarting %@ with your new settings", "%@ startet mit neuen Einstellungen"}});
  report = localized("Restarting %@ with your new settings", "", {"Steam"});
  hold.close();
  const std::string id = steam.id.rawValue;
  model->start(steam);
  ASSERT_TRUE(drainUntil(
      [&] { return model->launches->at(id).current == Step::restartingStore(Store::steam); }));
  // A translated restart has the same side effect as an English one, not just the same step.
  EXPECT_TRUE(model->launches->at(id).storeStarting);
  EXPECT_EQ(model->launches->at(id).detail, "Steam startet mit neuen Einstellungen");
}

// Two forms of `showLaunchStep` are compared: one gets a text and has to find the step in it, the
// other is told the step. A direct launch is already at starting the game, so the detail is what
// shows whether a report was taken.
TEST_F(GameStartTest, TheStepOfAReportIsItsSendersNotWhatItsTextSays) {
  hold.close();
  const std::string id = direct.id.rawValue;
  model->start(direct);
  const Step first = model->launches->at(id).current;
  // A translated text names no step by its words; the step sent with it still counts.
  model->showLaunchStep(id, std::optional<std::string>("Shader werden vorbereitet"), 0.3);
  EXPECT_EQ(model->launches->at(id).current, first);
  EXPECT_FALSE(model->launches->at(id).detail);
  model->showLaunchStep(id, Step::startingGame(), "Spiel wird gestartet", 0.3);
  EXPECT_EQ(model->launches->at(id).current, Step::startingGame());
  EXPECT_EQ(model->launches->at(id).detail, "Spiel wird gestartet");
}

// A backup of the bottle's saves that holds the start until the test lets it end.
class BusySaves final : public SavesCenter {
 public:
  // Does nothing, so the one backup that can hold up a start is the one below.
  void backUpAutomatically(SaveBackupReason) override {}
  void waitBeforePlay(const BottleID& bottle, const ProgressCallback&,
                      std::stop_token stop) override {
    {
      // The bottle is noted before the wait and the lock is given up again, so the test can read
      // `waited` while the start is held. A stop asked meanwhile ends the wait with a
      // CancellationError.
      const std::lock_guard<std::mutex> guard(lock_);
      waited_ = bottle;
    }
    hold.wait(stop);
  }
  // The bottle the start waits on, once it has asked.
  std::optional<BottleID> waited() const {
    const std::lock_guard<std::mutex> guard(lock_);
    return waited_;
  }
  // Open by default like any `Hold`; the test closes it before the press.
  Hold hold;

 private:
  mutable std::mutex lock_;
  std::optional<BottleID> waited_;  // guarded by lock_
};

TEST_F(GameStartTest, AGameStartsOnlyOnceTheBackupOfItsBottleEnded) {
  auto saves = std::make_shared<BusySaves>();
  saves->hold.close();
  // The port has to be in `setup` before the model is built, hence the second `SetUp`. It also
  // puts the recording starter into the new model.
  setup.ports.saves = saves;
  SetUp();
  const std::string id = direct.id.rawValue;
  model->start(direct);
  // The start asks on a worker thread, however long a busy machine takes to run it.
  ASSERT_TRUE(drainUntil([&] { return saves->waited().has_value(); }))
      << "the start never waited for the bottle's backup";
  EXPECT_EQ(saves->waited(), direct.bottle);
  // Held there: whatever the main queue is given meanwhile starts nothing.
  drainUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_TRUE(startedGames().empty());
  // With the backup over, the start goes on by itself, and the starter is called exactly once.
  saves->hold.release();
  ASSERT_TRUE(drainUntil([&] { return model->launches->at(id).requestSent; }));
  EXPECT_EQ(startedGames(), std::vector<std::string>{id});
}

// Cancels after the request is sent, while the launch is waiting for the game. A cancel is the
// player's own wish, so it leaves no issue and the game isn't awaited as a late start.
TEST_F(GameStartTest, ACancelledLaunchStopsWaitingAndLeavesNoIssue) {
  const std::string id = direct.id.rawValue;
  model->start(direct);
  const std::shared_ptr<Timeline> timeline = model->timelines.at(id);
  ASSERT_TRUE(drainUntil([&] { return model->launches->at(id).requestSent; }));
  EXPECT_TRUE(model->runner().cancel(TaskCenter::launchKey(id)));
  ASSERT_TRUE(settleLaunch(id, std::make_exception_ptr(CancellationError())));
  EXPECT_TRUE(model->tasks->issues.empty());
  EXPECT_FALSE(model->launches->contains(id));
  EXPECT_FALSE(model->timelines.contains(id));
  EXPECT_FALSE(model->tasks->lateStarts.contains(id));
  // Its record is closed: the readiness it passed, then the cancel.
  const Timeline::Record record = Timeline::read(timeline->file()).value();
  EXPECT_EQ(record.result, Timeline::Outcome::cancelled);
  EXPECT_TRUE(std::any_of(record.phases.begin(), record.phases.end(),
                          [](const Timeline::Phase& phase) { return phase.name == "readiness"; }));
}

// The launch looks for missing Windows files in two ways: early on by what the game's own program
// left, and once more when time is up, by any program's failure. Either find replaces the general
// issue that the game didn't start.
TEST_F(GameStartTest, MissingWindowsFilesAreLookedForEarlyAndAgainAtTheTimeOut) {
  using Evidence = AppModel::WindowsFilesEvidence;
  // Has a lock of its own because the launch calls the check while the test is reading the counts.
  struct Looks {
    std::mutex lock;
    std::vector<std::pair<Evidence, std::int64_t>> asked;
    std::size_t count(Evidence evidence) {
      std::scoped_lock guard(lock);
      return static_cast<std::size_t>(std::count_if(
          asked.begin(), asked.end(), [&](const auto& look) { return look.first == evidence; }));
    }
  };
  for (const bool missingEarly : {true, false}) {
    remakeWith(direct);
    auto looks = std::make_shared<Looks>();
    // Holds a shared pointer to the looks, so they live as long as the model keeps this function,
    // even past the loop pass that made them.
    model->checkWindowsFiles = [looks, missingEarly](const Game&, Evidence evidence,
                                                     std::int64_t budget) {
      std::scoped_lock guard(looks->lock);
      looks->asked.emplace_back(evidence, budget);
      // In the first pass each look fails. In the second the early looks find nothing and the one
      // at the time-out fails.
      if (missingEarly || evidence == Evidence::aProgramFailed)
        throw OmbrelError("Windows files are missing.", IssueCode::windowsFileMissing);
    };
    const std::string id = direct.id.rawValue;
    model->start(direct);
    if (missingEarly) {
      // No time has passed: the log already tells.
      ASSERT_TRUE(settleLaunch(id, std::make_exception_ptr(OmbrelError(""))));
      EXPECT_EQ(looks->asked.at(0), std::pair(Evidence::ownProgramFailed, std::int64_t{250'000}));
    } else {
      ASSERT_TRUE(drainUntil([&] { return model->launches->at(id).requestSent; }));
      // The early looks have ended by 21 seconds: moving on to 51 must not add to their count. The
      // last 40 seconds bring the total to 91, past the limit of 90, where the final look is made
      // with its larger budget.
      suspending += 21s;
      drainUntil([] { return false; }, 30ms);
      // Kept as a count and not compared with a fixed number, since how many early looks fit in
      // depends on how the threads run.
      const std::size_t early = looks->count(Evidence::ownProgramFailed);
      suspending += 30s;
      drainUntil([] { return false; }, 30ms);
      EXPECT_EQ(looks->count(Evidence::ownProgramFailed), early);
      EXPECT_EQ(looks->count(Evidence::aProgramFailed), 0u);
      suspending += 40s;
      ASSERT_TRUE(settleLaunch(id, std::make_exception_ptr(OmbrelError(""))));
      EXPECT_EQ(looks->asked.back(), std::pair(Evidence::aProgramFailed, std::int64_t{1'000'000}));
    }
    EXPECT_TRUE(hasIssue(IssueCode::windowsFileMissing)) << missingEarly;
    EXPECT_FALSE(hasIssue(IssueCode::gameDidntStart)) << missingEarly;
  }
}

// Here the starter itself throws. The issue bears the error's own code, and since no request went
// out, no late start is awaited.
TEST_F(GameStartTest, AFailedStartDropsTheLaunchAndItsMarks) {
  fail = true;
  const std::string id = direct.id.rawValue;
  model->start(direct);
  const std::shared_ptr<Timeline> timeline = model->timelines.at(id);
  ASSERT_TRUE(
      settleLaunch(id, std::make_exception_ptr(OmbrelError("", IssueCode::engineDamaged)), false));
  EXPECT_TRUE(hasIssue(IssueCode::engineDamaged));
  EXPECT_FALSE(model->launches->contains(id));
  EXPECT_FALSE(model->timelines.contains(id));
  EXPECT_FALSE(model->launchControls.contains(id));
  EXPECT_FALSE(model->tasks->lateStarts.contains(id));
  const Timeline::Record record = Timeline::read(timeline->file()).value();
  EXPECT_EQ(record.result, Timeline::Outcome::failed);
  EXPECT_EQ(record.issue, IssueCode::engineDamaged);
}

TEST_F(GameStartTest, AStoreClientThatClosesBeforeTheGameShowsEndsTheLaunchSayingSo) {
  // Each pass of the launch's wait reads the clock once, so the test knows when one ran.
  auto reads = std::make_shared<std::atomic<int>>(0);
  // Counts the reads, and is atomic because the launch's wait reads the clock off the test's
  // thread.
  setup.suspendingNow = [this, reads] {
    ++*reads;
    return suspending;
  };
  SetUp();
  std::exception_ptr failure;
  // Catches the error the launch ended with, so its text can be checked. The empty result offers
  // no issue from here, and the usual one is still expected at the end.
  model->runner().missingFiles = [&failure](const std::exception_ptr& error, const IssueContext&,
                                            const std::optional<std::string>&) {
    failure = error;
    return std::optional<Issue>();
  };
  // The library holds the games by their earlier title, so it is set again for the message to say
  // "Portal".
  steam.title = "Portal";
  model->library.set(GameLibrary({direct, steam}));
  const std::string id = steam.id.rawValue;
  Processes::Snapshot clients;
  clients.clients.insert(Store::steam);
  model->running.set(clients);

  model->start(steam);
  ASSERT_TRUE(drainUntil([&] { return model->launches->at(id).requestSent; }));
  // Lets one more pass go by with the client open. The launch has to have seen it open before it
  // can notice that it closed.
  const int seen = reads->load();
  ASSERT_TRUE(drainUntil([&] { return reads->load() > seen; }));
  // The client goes away and stays away.
  model->running.set(Processes::Snapshot{});
  // Another pass, this time with the client gone, so that its absence is noticed before the clock
  // moves. The 15 seconds that follow are well short of the 90-second limit, so the launch can't
  // have ended for lack of time.
  const int gone = reads->load();
  ASSERT_TRUE(drainUntil([&] { return reads->load() > gone; }));
  suspending += 15s;
  ASSERT_TRUE(settleLaunch(id));

  // Asserted first because rethrowing a null exception pointer is undefined.
  ASSERT_TRUE(failure);
  try {
    std::rethrow_exception(failure);
  } catch (const OmbrelError& error) {
    EXPECT_EQ(std::string(error.what()), "Steam closed before Portal started.");
    EXPECT_EQ(error.code(), IssueCode::gameDidntStart);
  }
  EXPECT_TRUE(hasIssue(IssueCode::gameDidntStart));
  EXPECT_FALSE(model->launches->contains(id));
}

// The poll sees the game's process, and sees it gone again, between two looks of the launch:
// the launch ends at its next look instead of waiting out its limit, and the play is taken
// apart as one that closed right after starting. The game ran, so its arming is used up.
TEST_F(GameStartTest, AGameSeenOnlyBetweenTwoLooksEndsItsLaunchAsClosedRightAfterStarting) {
  const std::string id = direct.id.rawValue;
  model->armedCaptures.insert(id);
  model->start(direct);
  const std::shared_ptr<Timeline> timeline = model->timelines.at(id);
  ASSERT_TRUE(drainUntil([&] { return model->launches->at(id).requestSent; }));
  // No look of the launch runs in between: each waits for the main queue.
  poll(running(id, {4242}));
  poll(Processes::Snapshot{});
  // `suspending` hasn't been moved, so a launch that ends here can't have done so by its time
  // limit.
  ASSERT_TRUE(settleLaunch(id, nullptr, false, 5s)) << "the launch waited on for the game";
  EXPECT_FALSE(model->launches->contains(id));
  // The next poll, with no launch left to wait for, takes the play apart.
  poll(Processes::Snapshot{});
  EXPECT_FALSE(model->playingSince->contains(id));
  EXPECT_FALSE(model->openingWindows->contains(id));
  EXPECT_TRUE(hasIssue(IssueCode::gameClosedAtStart));
  EXPECT_FALSE(hasIssue(IssueCode::gameDidntStart));
  EXPECT_EQ(timeline->current().result, Timeline::Outcome::closedAtStart);
  // Unlike a launch whose game was never seen, this one spends the arming: a process was there, if
  // briefly.
  EXPECT_FALSE(model->armedCaptures.contains(id));
}

// A direct start whose command ended: what is left of it in the bottle decides whether the
// game closed before it was ever seen (the launch ends at once) or may still show.
TEST_F(GameStartTest, AStartThatLeftNothingInTheBottleEndsAtOnceAsClosedRightAfterStarting) {
  using Program = Processes::Program;
  const BottleID games = BottleID::games();
  // A launch ends at once when its command is over and the bottle holds nothing the start could
  // have left. A program whose bottle isn't known might be the game, so it keeps the launch
  // waiting; programs of other bottles don't.
  struct Case {
    const char* name;
    bool commandEnds;
    // The bottle's programs before the start, what the last poll saw, what a fresh look sees.
    std::set<pid_t> before;
    std::vector<Program> polled;
    std::vector<Program> fresh;
    bool closes;
  };
  const Program launcher{.pid = 600, .exe = "launcher.exe", .bottle = games};
  const Program unplaced{.pid = 601, .exe = "setup.exe", .bottle = std::nullopt};
  const Program older{.pid = 700, .exe = "tool.exe", .bottle = games};
  const Program elsewhere{.pid = 702, .exe = "steam.exe", .bottle = BottleID::steam()};
  const Case cases[] = {
      {"the command ended and the bottle is empty", true, {}, {}, {}, true},
      {"the command still runs", false, {}, {}, {}, false},
      {"a program the start left runs in the bottle", true, {}, {launcher}, {launcher}, false},
      {"a program placed nowhere runs", true, {}, {unplaced}, {unplaced}, false},
      {"the last poll is older than what a fresh look finds", true, {}, {}, {launcher}, false},
      {"only what ran before the start runs", true, {700}, {older}, {older}, true},
      {"only other bottles' programs run", true, {}, {elsewhere}, {elsewhere}, true},
  };
  // Counts the passes of the launch's wait, to tell later that several went by without ending it.
  auto looks = std::make_shared<std::atomic<int>>(0);
  setup.suspendingNow = [this, looks] {
    ++*looks;
    return suspending;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    remakeWith(direct);
    model->starters.direct = [&c](const Game&, const GameLibrary&, const std::filesystem::path&,
                                  const Preferences&, Timeline*, LaunchControl* control,
                                  const ProgressCallback&, std::stop_token) {
      // Real commands are used, since the launch has to find out whether the process is still
      // running. The `sleep` lasts far longer than the row needs it.
      Process command = c.commandEnds ? Process::start({.executable = "/bin/true"})
                                      : Process::start({.executable = "/bin/sleep",
                                                        .arguments = {"60"},
                                                        .lifetime = ChildLifetime::endsWithApp});
      // Makes sure the command is over before it is handed on, so the launch can't catch it still
      // running.
      if (c.commandEnds) command.wait();
      // Hands over the command with the pids from before the start; the launch needs both to judge
      // what is left.
      control->setStartCommand(std::make_shared<RunningProgram>(std::move(command), c.before));
    };
    Processes::Snapshot polled;
    polled.programs = c.polled;
    poll(polled);
    // Set after the poll, so that a fresh look may find something else than the last poll did. In
    // the fifth row the poll saw nothing and the fresh look finds `launcher.exe`, so the launch
    // goes on waiting.
    snapshot = Processes::Snapshot{};
    snapshot.programs = c.fresh;
    const std::string id = direct.id.rawValue;
    model->armedCaptures.insert(id);
    model->start(direct);
    const std::shared_ptr<Timeline> timeline = model->timelines.at(id);
    const std::string key = TaskCenter::launchKey(id);
    if (c.closes) {
      ASSERT_TRUE(settleLaunch(id, nullptr, false, 5s));
      EXPECT_TRUE(hasIssue(IssueCode::gameClosedAtStart));
      EXPECT_FALSE(hasIssue(IssueCode::gameDidntStart));
      EXPECT_TRUE(model->runner().retries.contains("gameClosedAtStart@game:" + id));
      EXPECT_FALSE(model->launches->contains(id));
      EXPECT_FALSE(model->timelines.contains(id));
      EXPECT_FALSE(model->launchControls.contains(id));
      EXPECT_FALSE(model->tasks->lateStarts.contains(id));
      const Timeline::Record record = timeline->current();
      EXPECT_EQ(record.result, Timeline::Outcome::closedAtStart);
      EXPECT_EQ(record.issue, IssueCode::gameClosedAtStart);
      // The game never ran: the next play is recorded.
      EXPECT_TRUE(model->armedCaptures.contains(id));
      EXPECT_TRUE(model->captures.empty());
    } else {
      ASSERT_TRUE(drainUntil([&] { return model->launches->at(id).requestSent; }));
      const int seen = looks->load();
      // At least three more passes have to go by. A launch that ended wrongly would do so in one
      // of them.
      ASSERT_TRUE(drainUntil([&] { return looks->load() > seen + 2; }));
      EXPECT_TRUE(model->runner().isRunning(key));
      EXPECT_TRUE(model->tasks->issues.empty());
      // Ends the waiting launch, so the next row begins with nothing running.
      EXPECT_TRUE(model->runner().cancel(key));
      ASSERT_TRUE(settleLaunch(id, std::make_exception_ptr(CancellationError())));
    }
  }
}

// The arming of "Record performance next time I play" waits for a play that ran, however the
// launch before it ended.
TEST_F(GameStartTest, AnArmedCaptureIsSpentOnlyByAPlayThatRan) {
  // `end` brings a held launch to its end in one particular way; the checks after it are the same
  // for all rows.
  struct Case {
    const char* name;
    std::function<void(const std::string& id)> end;
    bool stillArmed;
  };
  const Case cases[] = {
      {"cancelled",
       [&](const std::string& id) {
         EXPECT_TRUE(model->runner().cancel(TaskCenter::launchKey(id)));
         EXPECT_TRUE(settleLaunch(id, std::make_exception_ptr(CancellationError())));
       },
       true},
      {"failed",
       [&](const std::string& id) {
         // Set while the starter is held, which reads it right after the release.
         fail = true;
         hold.release();
         EXPECT_TRUE(settleLaunch(id));
       },
       true},
      {"never shown, and the late start given up",
       [&](const std::string& id) {
         hold.release();
         EXPECT_TRUE(drainUntil([&] { return model->launches->at(id).requestSent; }));
         // First the launch's limit on one clock, then the ten minutes of the late start on the
         // other. The arming comes back once the game is no longer awaited at all.
         suspending += 90s;
         EXPECT_TRUE(settleLaunch(id));
         now = now.adding(600);
         poll(Processes::Snapshot{});
         EXPECT_FALSE(model->tasks->lateStarts.contains(id));
       },
       true},
      {"the game ran",
       [&](const std::string& id) {
         hold.release();
         EXPECT_TRUE(drainUntil([&] { return model->launches->at(id).requestSent; }));
         poll(running(id, {4242}));
         EXPECT_TRUE(settleLaunch(id));
         // The play ends as well, since the capture is expected to be gone after each row.
         poll(Processes::Snapshot{});
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The failing row leaves this set, and the rows after it need a start that works.
    fail = false;
    model->tasks.modify([](TaskCenter& center) { center.issues.clear(); });
    const std::string id = direct.id.rawValue;
    model->armedCaptures.insert(id);
    // Closed anew for each row, because most rows release it. The cancelled one doesn't, and gets
    // out through its stop token.
    hold.close();
    model->start(direct);
    // A start takes the arming away and opens a capture in its place. If the play never runs, the
    // game has to go back from `captures` to `armedCaptures`.
    ASSERT_TRUE(model->captures.contains(id));
    EXPECT_FALSE(model->armedCaptures.contains(id));
    c.end(id);
    EXPECT_FALSE(model->launches->contains(id));
    EXPECT_FALSE(model->captures.contains(id));
    EXPECT_EQ(model->armedCaptures.contains(id), c.stillArmed);
    // Clears what the row left, so that the next one arms the game itself.
    model->armedCaptures.erase(id);
  }
}

// The poll saw the game and began the wait for its window; the launch then ends by an error:
// with its timeline gone no window is looked for, so no wait is left showing.
TEST_F(GameStartTest, ALaunchEndedByAnErrorLeavesNoWaitForTheWindow) {
  // Three ways for a launch to end by an error; the last argument of `launchEnded` is set for the
  // time-out alone.
  struct Case {
    const char* name;
    std::exception_ptr error;
    bool didntStart;
  };
  const Case cases[] = {
      {"cancelled", std::make_exception_ptr(CancellationError()), false},
      {"failed", std::make_exception_ptr(OmbrelError("", IssueCode::engineDamaged)), false},
      {"timed out", std::make_exception_ptr(OmbrelError("", IssueCode::gameDidntStart)), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    remakeWith(direct);
    const std::string id = direct.id.rawValue;
    model->start(direct);
    ASSERT_TRUE(drainUntil([&] { return model->launches->at(id).requestSent; }));
    poll(running(id, {4242}));
    ASSERT_TRUE(model->openingWindows->contains(id));
    // Called by hand after the poll saw the game, because a launch that runs its course would end
    // well at its next look.
    model->launchEnded(id, c.error, c.didntStart);
    EXPECT_FALSE(model->openingWindows->contains(id));
    EXPECT_FALSE(model->timelines.contains(id));
    // The launch's own task is still there and now ends too. It must not bring back the wait for
    // the window that was just removed.
    ASSERT_TRUE(settleLaunch(id));
    EXPECT_FALSE(model->openingWindows->contains(id));
  }
}

}  // namespace
}  // namespace ombrel::testing
