/*
 * Feeds made-up launches through LaunchOverlayModel and compares what the overlay would show: a
 * mark, title and spoken value for each step, the hints, the store button and the battery tip.
 * game(), launch() and at() build the three things Model::make takes: the game, its progress, and
 * the inputs that hold the clock. Elapsed time is the distance from startedAt to now, so tests
 * choose it through at(). Rules with many combinations are tested on functions such as hintsFor
 * and storeToShowFor, which take the elapsed time directly and need no clock.
 */
#include "ui/game/launch_overlay_model.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

using Model = LaunchOverlayModel;
using Mark = LaunchOverlayModel::Mark;
using Step = LaunchProgress::Step;

// Serves launch() as the start and at() as the base of the clock, so at(30) means 30 seconds into
// the launch. Changing it in one place only would shift the elapsed time of the tests.
const Date kStart(1000);

// Tests rely on the fixed id and title: the battery tip is matched against "g1", and expected
// titles and hints contain "Lantern Lane".
GameItem game(std::optional<Store> store = Store::steam, bool firstSession = false) {
  GameItem item;
  item.id = "g1";
  item.title = "Lantern Lane";
  item.store = store;
  item.firstSession = firstSession;
  return item;
}

// Sets no more than steps, current step and start; tests that need a detail, a fraction or a store
// flag set it on the returned value.
LaunchProgress launch(std::vector<Step> steps, Step current) {
  LaunchProgress progress;
  progress.steps = std::move(steps);
  progress.current = std::move(current);
  progress.startedAt = kStart;
  return progress;
}

Model::Inputs at(double seconds) {
  Model::Inputs in;
  in.now = kStart.adding(seconds);
  return in;
}

std::vector<Mark> marks(const Model& model) {
  std::vector<Mark> found;
  for (const auto& row : model.rows) found.push_back(row.mark);
  return found;
}

// A launch as the play road publishes it, step by step: engine, shaders, Steam, the game,
// then its window, then landed.
TEST(LaunchOverlayModel, RecordedLaunchTicksItsStepsInOrder) {
  const std::vector<Step> steps = {Step::installingEngine(), Step::preparingShaders(),
                                   Step::openingStore(Store::steam), Step::startingGame()};
  std::vector<LaunchProgress> recorded;
  LaunchProgress progress = launch(steps, Step::installingEngine());
  // push_back stores a copy, so the show() calls below, which change this same progress, leave the
  // earlier reports as they were.
  recorded.push_back(progress);
  progress.show(Step::preparingShaders(), "12 of 40", 0.3);
  recorded.push_back(progress);
  progress.show(Step::openingStore(Store::steam), std::nullopt, std::nullopt);
  recorded.push_back(progress);
  progress.show(Step::startingGame(), std::nullopt, std::nullopt);
  recorded.push_back(progress);
  // The fifth report has the same current step as the fourth and so the same marks; what sets it
  // apart is that the window is awaited, which the actionsActive checks further down depend on.
  recorded.push_back(progress.awaitingWindow());

  const std::vector<std::vector<Mark>> expected = {
      {Mark::now, Mark::waiting, Mark::waiting, Mark::waiting},
      {Mark::done, Mark::now, Mark::waiting, Mark::waiting},
      {Mark::done, Mark::done, Mark::now, Mark::waiting},
      {Mark::done, Mark::done, Mark::done, Mark::now},
      {Mark::done, Mark::done, Mark::done, Mark::now},
  };
  ASSERT_EQ(recorded.size(), expected.size());
  for (std::size_t i = 0; i < recorded.size(); ++i) {
    const Model model = Model::make(game(), recorded[i], at(5));
    EXPECT_EQ(marks(model), expected[i]) << "report " << i;
    // Reports 0 to 3 each move one step on; report 4 stays on the last step, index 3.
    EXPECT_EQ(model.currentIndex, i < 4 ? i : 3);
  }
  // With a fraction the count takes the step's name and a progress line shows under it.
  const Model shaders = Model::make(game(), recorded[1], at(5));
  EXPECT_EQ(shaders.rows[1].title, "12 of 40");
  EXPECT_EQ(shaders.rows[1].fraction, 0.3);
  // The spoken value adds the fraction as a whole percentage, 0.3 becoming "30 percent", and
  // leaves out the count, which is already the row's title.
  EXPECT_EQ(shaders.rows[1].spoken, "In progress, 30 percent");
  EXPECT_EQ(shaders.rows[0].spoken, "Done");
  EXPECT_EQ(shaders.rows[2].spoken, "Waiting");
  EXPECT_EQ(shaders.rows[2].title, "Opening Steam");
  EXPECT_EQ(shaders.rows[3].title, "Steam is starting Lantern Lane");
  EXPECT_TRUE(shaders.skippable);
  // While only the window is awaited the buttons keep still.
  EXPECT_TRUE(Model::make(game(), recorded[3], at(5)).actionsActive);
  EXPECT_FALSE(Model::make(game(), recorded[4], at(5)).actionsActive);

  // Landed: every step ticks, those after the last current one a little later each.
  Model::Inputs finished = at(6);
  // The finished flag overrides the progress: recorded[1] still stands on the second step, yet its
  // four rows come out as done.
  finished.finished = true;
  const Model landed = Model::make(game(), recorded[1], finished);
  EXPECT_EQ(marks(landed), (std::vector<Mark>(4, Mark::done)));
  EXPECT_EQ(landed.rows[0].delay, 0);
  EXPECT_EQ(landed.rows[1].delay, 0);
  // The current step is row 1, and each row after it waits 0.08 s longer than the one before: row
  // 2 gets 1 × 0.08, row 3 gets 2 × 0.08 = 0.16. Rows up to the current one tick at once. With
  // onGlass off, below, row 3 has no delay either.
  EXPECT_DOUBLE_EQ(landed.rows[2].delay, 0.08);
  EXPECT_DOUBLE_EQ(landed.rows[3].delay, 0.16);
  EXPECT_FALSE(landed.actionsActive);
  finished.onGlass = false;
  EXPECT_EQ(Model::make(game(), recorded[1], finished).rows[3].delay, 0);
}

// A step that failed leaves the launch where it stood: the rows after it never tick, and a
// current step the steps don't hold makes the first one current.
TEST(LaunchOverlayModel, FailedStepStaysCurrentAndUnknownStepFallsBackToTheFirst) {
  const std::vector<Step> steps = {Step::preparingShaders(), Step::startingGame()};
  LaunchProgress progress = launch(steps, Step::startingGame());
  // A detail of nothing but spaces counts as no detail, so it must show up neither in the row nor
  // in the spoken value.
  progress.detail = "   ";
  // 45 s is past the 30 s limit and the current step is startingGame, so the store button is due
  // as well.
  const Model failed = Model::make(game(Store::steam), progress, at(45));
  EXPECT_EQ(marks(failed), (std::vector<Mark>{Mark::done, Mark::now}));
  EXPECT_FALSE(failed.rows[1].detail);
  EXPECT_EQ(failed.rows[1].spoken, "In progress");
  ASSERT_TRUE(failed.storeToShow);
  EXPECT_EQ(*failed.storeToShow, Store::steam);

  // The steps hold no openingStore, so there is no index to find; the model takes 0, and shaders
  // become current again although the launch had been on the second step.
  progress.current = Step::openingStore(Store::battlenet);
  const Model lost = Model::make(game(), progress, at(1));
  EXPECT_EQ(lost.currentIndex, 0u);
  EXPECT_EQ(marks(lost), (std::vector<Mark>{Mark::now, Mark::waiting}));
}

// A launch called off before its window: the overlay goes with it and never shows it as
// finished, so no step ticks that did not run.
TEST(LaunchOverlayModel, CancelledLaunchTicksNothingItDidNotReach) {
  const std::vector<Step> steps = {Step::installingEngine(), Step::preparingShaders(),
                                   Step::startingGame()};
  // The finished input stays false here, so marks follow the current step alone: the engine before
  // it is done, the game start after it still waits.
  LaunchProgress progress = launch(steps, Step::preparingShaders());
  progress.requestSent = false;
  const Model model = Model::make(game(), progress, at(10));
  EXPECT_EQ(marks(model), (std::vector<Mark>{Mark::done, Mark::now, Mark::waiting}));
  // The engine step's title for a machine that never had one.
  Model::Inputs fresh = at(10);
  // The same progress gives two titles for the engine row, depending on this input alone.
  fresh.freshEngine = true;
  EXPECT_EQ(Model::make(game(), progress, fresh).rows[0].title, "Setting up the engine");
  EXPECT_EQ(model.rows[0].title, "Installing the new engine");
}

TEST(LaunchOverlayModel, HintsByStepAndTime) {
  struct Case {
    const char* name;
    std::optional<Store> store;
    bool firstSession;
    Step current;
    double elapsed;
    bool storeStarting, requestSent, waitingForWindow;
    std::vector<std::string> hints;
  };
  const std::string longSteam =
      "Taking longer than usual. Steam may be updating or asking you to sign in. Check its "
      "window.";
  const std::string first =
      "Your first sessions can stutter while your computer builds shaders. Ombrel keeps them for "
      "next time.";
  const std::string request = "Steam may still start Lantern Lane. Ombrel will notice if it does.";
  // Time-bound hints start at 30 s inclusive: 29 gives none, 30 gives the Steam one. The engine
  // step gets none even at 300 s. The request hint needs no waiting, as the 2 s case shows, but it
  // does need a store: "no store" has requestSent set and still gets just the launcher hint. Once
  // the window is awaited, at 90 s with the request sent, both the slow-start and the request hint
  // go and the first-session one stays.
  const Case cases[] = {
      {"29 s", Store::steam, false, Step::startingGame(), 29, false, false, false, {}},
      {"30 s", Store::steam, false, Step::startingGame(), 30, false, false, false, {longSteam}},
      {"store started", Store::steam, false, Step::startingGame(), 30, true, false, false,
       {"Steam just started, so this can take a few minutes. It may also be updating or asking "
        "you to sign in. Check its window."}},
      {"no store", std::nullopt, false, Step::startingGame(), 31, false, true, false,
       {"Taking longer than usual. Some games open a launcher window first. Check behind this "
        "window."}},
      {"engine", Store::steam, false, Step::installingEngine(), 300, false, false, false, {}},
      {"shaders, first", Store::steam, true, Step::preparingShaders(), 30, false, false, false,
       {first, "Skip starts the game now."}},
      {"shaders, later", Store::steam, false, Step::preparingShaders(), 30, false, false, false,
       {"After an engine change this can take a minute or two. Skip starts the game now."}},
      {"request", Store::steam, false, Step::startingGame(), 2, false, true, false, {request}},
      {"window", Store::steam, true, Step::startingGame(), 90, false, true, true, {first}},
  };
  for (const Case& c : cases) {
    // The launch holds a single step, which is also the current one, so a hint can depend on
    // nothing but that step, the flags, the time and the game.
    LaunchProgress progress = launch({c.current}, c.current);
    progress.storeStarting = c.storeStarting;
    progress.requestSent = c.requestSent;
    progress.waitingForWindow = c.waitingForWindow;
    EXPECT_EQ(Model::hintsFor(game(c.store, c.firstSession), progress, c.elapsed, false,
                           std::nullopt, std::nullopt),
              c.hints)
        << c.name;
  }
  // The engine note comes first, the debug-logging line last.
  LaunchProgress progress = launch({Step::startingGame()}, Step::startingGame());
  progress.requestSent = true;
  // Meets every condition at once: an engine note, a first session, 40 s on the starting step, a
  // sent request and a debug line, which makes five hints.
  const auto all = Model::hintsFor(game(Store::steam, true), progress, 40, false, "Debug.", "Engine.");
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all.front(), "Engine.");
  EXPECT_EQ(all[1], first);
  EXPECT_EQ(all.back(), "Debug.");
  // Three hints or more make the panel dense.
  Model::Inputs in = at(40);
  // Without a debug line this launch has four hints: engine note, first session, slow start and
  // sent request. That is over the limit of three, while the launch at 1 s below has none.
  in.engineNote = "Engine.";
  EXPECT_TRUE(Model::make(game(Store::steam, true), progress, in).dense);
  EXPECT_FALSE(Model::make(game(), launch({Step::startingGame()}, Step::startingGame()), at(1))
                   .dense);
}

// The store's button comes at 30 s exactly, once the store was reached; never for a game of no
// store, and never before.
TEST(LaunchOverlayModel, TheStoreButtonComesAtThirtySeconds) {
  struct Case {
    const char* name;
    std::optional<Store> store;
    Step current;
    double elapsed;
    bool storeOpen, requestSent;
    std::optional<Store> shown;
  };
  // A store counts as reached when the game is starting, the store is open, or the request was
  // sent; one of them is enough. "not reached" has none of these and gets no button even at 45 s.
  // "no store" has all three at 60 s and gets none either, since there is nothing to open.
  const Case cases[] = {
      {"29.9 s", Store::steam, Step::startingGame(), 29.9, false, false, std::nullopt},
      {"30 s", Store::steam, Step::startingGame(), 30, false, false, Store::steam},
      {"open store", Store::steam, Step::preparingShaders(), 30, true, false, Store::steam},
      {"request sent", Store::steam, Step::preparingShaders(), 45, false, true, Store::steam},
      {"not reached", Store::steam, Step::preparingShaders(), 45, false, false, std::nullopt},
      {"no store", std::nullopt, Step::startingGame(), 60, true, true, std::nullopt},
  };
  for (const Case& c : cases) {
    LaunchProgress progress = launch({c.current}, c.current);
    progress.storeOpen = c.storeOpen;
    progress.requestSent = c.requestSent;
    EXPECT_EQ(Model::storeToShowFor(game(c.store, false), progress, c.elapsed, false), c.shown)
        << c.name;
  }
}

TEST(LaunchOverlayModel, UntimedLaunchHasNoClockHintOrStoreButton) {
  LaunchProgress progress = launch({Step::preparingShaders()}, Step::preparingShaders());
  // With this start the model calls the launch untimed and reports 0 elapsed, instead of a huge
  // time that would pass every limit.
  progress.startedAt = Date(-63114076800.0);
  progress.requestSent = true;
  // The clock stands a million seconds after kStart and the request was sent, so a timed launch
  // would show the store button here. Skipping depends on the step, not on time, and stays
  // possible.
  const Model model = Model::make(game(), progress, at(1e6));
  EXPECT_TRUE(model.untimed);
  EXPECT_EQ(model.elapsed, 0);
  EXPECT_FALSE(model.storeToShow);
  EXPECT_TRUE(model.skippable);
  // The request hint needs no time.
  EXPECT_EQ(model.hints,
            std::vector<std::string>{
                "Steam may still start Lantern Lane. Ombrel will notice if it does."});
  // A start in the future counts as none elapsed.
  progress.startedAt = kStart.adding(60);
  // The start lies 60 s after now. The elapsed time is negative, not cut to 0, and so stays below
  // the 30 s that the store button needs.
  EXPECT_LT(Model::make(game(), progress, at(0)).elapsed, 0);
  EXPECT_FALSE(Model::make(game(), progress, at(0)).storeToShow);
}

TEST(LaunchOverlayModel, StepTextsAndSpokenValues) {
  LaunchProgress progress = launch({Step::preparingShaders()}, Step::preparingShaders());
  progress.detail = " Preparing shaders from your last sessions ";
  // The detail is trimmed and appears once, as the title, with no second line repeating it.
  EXPECT_EQ(Model::currentStepText(game(), progress, false),
            (Model::StepText{"Preparing shaders from your last sessions", std::nullopt}));
  // A count goes under the step's title, trimmed of its tab and space, as long as there is no
  // fraction.
  progress.detail = "\t1,200 of 4,779 ";
  EXPECT_EQ(Model::currentStepText(game(), progress, false),
            (Model::StepText{"Preparing shaders from your last sessions", "1,200 of 4,779"}));
  // With a fraction the same count moves up to become the title and the second line is empty.
  progress.fraction = 0.25;
  EXPECT_EQ(Model::currentStepText(game(), progress, false),
            (Model::StepText{"1,200 of 4,779", std::nullopt}));

  struct Case {
    std::optional<double> fraction;
    std::string spoken;
  };
  // The fraction is held between 0 and 1 before it becomes a percentage: 1.7 reads as 100, -0.2 as
  // 0. Not-a-number reads as 0, while a missing fraction leaves the percentage out altogether.
  const Case cases[] = {{0.25, "In progress, 25 percent"},
                        {1.7, "In progress, 100 percent"},
                        {-0.2, "In progress, 0 percent"},
                        {std::nan(""), "In progress, 0 percent"},
                        {std::nullopt, "In progress"}};
  for (const Case& c : cases)
    EXPECT_EQ(Model::stepAccessibilityValue(false, true, std::nullopt, c.fraction), c.spoken);
  // A detail is spoken between the state and the percentage.
  EXPECT_EQ(Model::stepAccessibilityValue(false, true, std::string("Two left"), 0.5),
            "In progress, Two left, 50 percent");
  // An Epic game gets the plain wording; the Steam game of the recorded launch reads "Steam is
  // starting Lantern Lane" for the same step.
  EXPECT_EQ(Model::stepTitle(game(Store::epic), Step::startingGame(), false),
            "Starting Lantern Lane");
  EXPECT_EQ(Model::stepTitle(game(), Step::restartingStore(Store::steam), false),
            "Restarting Steam with your new settings");
}

TEST(LaunchOverlayModel, BatteryTipOnlyForThisGame) {
  const LaunchProgress progress = launch({Step::startingGame()}, Step::startingGame());
  Model::Inputs in = at(1);
  // game() uses the id "g1", so a tip for "g2" belongs to another game and must not appear on this
  // overlay.
  in.batteryTip = BatteryTip{"g2", false};
  EXPECT_FALSE(Model::make(game(), progress, in).tip);
  in.batteryTip = BatteryTip{"g1", false};
  EXPECT_TRUE(Model::make(game(), progress, in).tip);
}

}  // namespace
}  // namespace ombrel
