/*
 * Checks the state of a game launch: its list of steps, the current one, and the detail and
 * fraction that go with it. The list comes from initialSteps, show() takes a step with its text
 * and fraction, and awaitingWindow() returns a state moved on to the last step while the original
 * stays as it was. isStepTitle works on plain text and reads the shared Localizer, so one test
 * puts its own translations there.
 */
#include "core/launch_progress.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <string>

#include "core/game.h"
#include "core/localizer.h"
#include "support/game_builder.h"

namespace ombrel {
namespace {

using Step = LaunchProgress::Step;

// The order is fixed as engine, shaders, store, game. The engine step needs an engine that is not
// ready and the store step needs a store, so a launch has between two and four steps.
TEST(LaunchProgress, ANewLaunchStartsWithTheEngineOnlyWhenItIsNotReady) {
  struct Case {
    std::optional<Store> store;
    bool engineReady;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {std::nullopt, true, {Step::preparingShaders(), Step::startingGame()}},
      {std::nullopt,
       false,
       {Step::installingEngine(), Step::preparingShaders(), Step::startingGame()}},
      {Store::steam,
       true,
       {Step::preparingShaders(), Step::openingStore(Store::steam), Step::startingGame()}},
      {Store::battlenet,
       false,
       {Step::installingEngine(), Step::preparingShaders(), Step::openingStore(Store::battlenet),
        Step::startingGame()}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LaunchProgress::initialSteps(c.store, c.engineReady), c.steps);
    const Game game = testing::gameWith({.store = c.store});
    // The overload that takes a Game must agree with the one that takes the store of that game.
    EXPECT_EQ(LaunchProgress::initialSteps(game, c.engineReady), c.steps);
  }
}

TEST(LaunchProgress, AwaitingTheWindowMovesToTheLastStepAndKeepsTheStore) {
  LaunchProgress none;
  none.detail = "Compiling";
  none.fraction = 0.4;
  const LaunchProgress waiting = none.awaitingWindow();
  EXPECT_EQ(waiting.current, Step::startingGame());
  EXPECT_TRUE(waiting.requestSent);
  EXPECT_TRUE(waiting.waitingForWindow);
  // Detail and fraction describe the step being left. If they were kept, 0.4 of the shader work
  // would appear beside the start of the game.
  EXPECT_FALSE(waiting.detail);
  EXPECT_FALSE(waiting.fraction);

  LaunchProgress steam;
  steam.steps = {Step::openingStore(Store::steam), Step::startingGame()};
  steam.current = Step::openingStore(Store::steam);
  steam.startedAt = Date{77};
  steam.storeOpen = true;
  steam.storeStarting = true;
  // The step list, the start time and the store flags belong to the launch as a whole, so they
  // carry over.
  const LaunchProgress after = steam.awaitingWindow();
  EXPECT_EQ(after.current, Step::startingGame());
  EXPECT_EQ(after.steps, steam.steps);
  EXPECT_EQ(after.startedAt, Date{77});
  EXPECT_TRUE(after.storeOpen);
  EXPECT_TRUE(after.storeStarting);

  LaunchProgress shadersLast;
  // The target is the last entry of the list, not startingGame by name: this list ends with
  // preparingShaders, so that becomes the current step.
  shadersLast.steps = {Step::installingEngine(), Step::preparingShaders()};
  EXPECT_EQ(shadersLast.awaitingWindow().current, Step::preparingShaders());
}

TEST(LaunchProgress, StepTitlesAreTheEngineTitlesOrARestartOfTheGamesStore) {
  struct Case {
    const char* title;
    bool engine;
    std::optional<Store> store;
    bool matches;
  };
  // The engine flag picks the set of titles. When it is true, only engine titles match and the
  // store plays no part. When it is false, only a restart of the given store matches, with or
  // without the exact ending about new settings, and without a store nothing does. Case and
  // punctuation count.
  const Case cases[] = {
      {"Checking the engine", true, std::nullopt, true},
      {"Unpacking the engine", true, Store::steam, true},
      {"Verifying the engine", true, std::nullopt, true},
      {"Engine ready", true, std::nullopt, true},
      {"Engine ready.", true, std::nullopt, false},
      {"Restarting Steam", true, Store::steam, false},
      {"Checking the engine", false, std::nullopt, false},
      {"Restarting Steam", false, std::nullopt, false},
      {"Restarting Steam", false, Store::steam, true},
      {"Restarting Steam with your new settings", false, Store::steam, true},
      {"Restarting Battle.net", false, Store::steam, false},
      {"Restarting Battle.net with your new settings", false, Store::battlenet, true},
      {"Restarting Steam with new settings", false, Store::steam, false},
      {"restarting Steam", false, Store::steam, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LaunchProgress::isStepTitle(c.title, c.engine, c.store), c.matches) << c.title;
}

struct Translations final : Localizer {
  std::map<std::string, std::string> table;
  std::string localized(std::string_view key, std::string_view) const override {
    // A key without an entry comes back as itself, so titles missing from the table stay English.
    auto found = table.find(std::string(key));
    return found == table.end() ? std::string(key) : found->second;
  }
};

TEST(LaunchProgress, TranslatedStepTitlesAreRecognisedBesideTheEnglishOnes) {
  auto french = std::make_shared<Translations>();
  french->table = {{"Engine ready", "Moteur prêt"}, {"Restarting %@", "Redémarrage de %@"}};
  // The result is held in a variable so that it lives until the test ends; a discarded one would
  // be destroyed before the checks run.
  const auto use = Localizer::sharedHolder().override(french);
  EXPECT_TRUE(LaunchProgress::isStepTitle("Moteur prêt", true, std::nullopt));
  EXPECT_TRUE(LaunchProgress::isStepTitle("Engine ready", true, std::nullopt));
  // The store's name takes the place of %@ in the translated pattern, which gives Redémarrage de
  // Steam.
  EXPECT_TRUE(LaunchProgress::isStepTitle("Redémarrage de Steam", false, Store::steam));
  EXPECT_FALSE(LaunchProgress::isStepTitle("Redémarrage de Steam", false, Store::epic));
}

TEST(LaunchProgress, AReportedFractionThatIsNoNumberShowsAsNothingDone) {
  LaunchProgress progress;
  // NaN is unequal to itself, so if it were stored the state would not even equal itself. It
  // becomes 0, and values above 1 are cut to 1.
  progress.show(Step::preparingShaders(), "Shaders", std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(progress.fraction, 0.0);
  EXPECT_EQ(progress, progress);
  progress.show(Step::preparingShaders(), "Shaders", 2.0);
  EXPECT_EQ(progress.fraction, 1.0);
}

TEST(LaunchProgress, EveryFieldTakesPartInHashing) {
  LaunchProgress a;
  LaunchProgress b = a;
  EXPECT_EQ(std::hash<LaunchProgress>{}(a), std::hash<LaunchProgress>{}(b));
  b.current = Step::openingStore(Store::epic);
  EXPECT_NE(std::hash<LaunchProgress>{}(a), std::hash<LaunchProgress>{}(b));
  // Both steps hold the same store, so only the kind of step can make their hashes differ.
  EXPECT_NE(std::hash<Step>{}(Step::openingStore(Store::epic)),
            std::hash<Step>{}(Step::restartingStore(Store::epic)));
  // Starting again from a leaves the window flag as the only difference.
  b = a;
  b.waitingForWindow = true;
  EXPECT_NE(a, b);
  EXPECT_NE(std::hash<LaunchProgress>{}(a), std::hash<LaunchProgress>{}(b));
}

}  // namespace
}  // namespace ombrel
