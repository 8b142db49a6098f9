/*
 * Checks that AppModel::perform() turns a primary action and a game id into the right call on the
 * action targets, along with selection, update choices and closing the performance result. Each
 * test starts from a live model with a small library and a few import candidates, while
 * RecordingTargets and CountingUpdates write down what reaches them. The tests compare whole lists
 * of calls, so an extra or missing call fails as well as a wrong one.
 */
#include <gtest/gtest.h>

#include "model/app_model.h"
#include "model_fixture.h"
#include "recording_targets.h"
#include "support/game_builder.h"

namespace ombrel::testing {
namespace {

// The id joins bottle and game, as in "crossover:First:steam:10", so two candidates of one game
// stay distinct. The bottle is also the source, which RecordingTargets writes as
// "crossover:First".
ImportCandidate candidate(const std::string& bottle, const std::string& gameID) {
  return ImportCandidate{"crossover:" + bottle + ":" + gameID,
                         "Game",
                         ImportCandidate::Source::crossOver(bottle),
                         ImportCandidate::Kind::steamGame(10, "/b/common/G", "/b/m.acf"),
                         std::nullopt,
                         false,
                         std::nullopt,
                         GameID{gameID},
                         {}};
}

// Keeps the update calls in the order they arrive, so one comparison covers both which calls came
// and when.
class CountingUpdates final : public UpdateController {
 public:
  void installUpdate() override { calls.push_back("install"); }
  void remindLater() override { calls.push_back("later"); }
  void skipUpdate() override { calls.push_back("skip"); }
  void checkForUpdates() override { calls.push_back("check"); }
  std::vector<std::string> calls;
};

class PrimaryActionTest : public ModelTest {
 protected:
  void SetUp() override {
    // The targets, the library and the candidates are put on the finished model, after the work
    // queued by its start has been drained.
    model = makeLive();
    main->drain();
    model->actionTargets = targets;
    model->updates = updates;
    // "old" is an alias of the installed game; "n" is known but not installed.
    model->library.set(GameLibrary(
        {gameWith({.id = GameID{"steam:10"}, .store = Store::steam}),
         gameWith({.id = GameID{"n"}, .store = Store::epic, .state = InstallState::notInstalled()})},
        {{GameID{"old"}, GameID{"steam:10"}}}));
    // The order matters: the first candidate is for another game, so bringing over "steam:10" has
    // to match by game id and then take "First" ahead of "Second".
    model->importCandidates.set({candidate("Other", "n"), candidate("First", "steam:10"),
                                 candidate("Second", "steam:10")});
  }

  std::shared_ptr<RecordingTargets> targets = std::make_shared<RecordingTargets>();
  std::shared_ptr<CountingUpdates> updates = std::make_shared<CountingUpdates>();
  std::shared_ptr<AppModel> model;
};

// One row of the table: performing action on gameID must leave exactly these calls. The name
// becomes part of the test's name, so it has to be unique and free of spaces.
struct Dispatch {
  const char* name;
  PrimaryAction action;
  std::string gameID;
  std::vector<std::string> calls;
};

class PrimaryActionTable : public PrimaryActionTest,
                           public ::testing::WithParamInterface<Dispatch> {};

TEST_P(PrimaryActionTable, HandsOverToItsOperation) {
  model->perform(GetParam().action, GetParam().gameID);
  EXPECT_EQ(targets->calls, GetParam().calls);
}

// "old" shows where an alias is resolved: play acts on the game it leads to and records
// "steam:10", while showGame and locate pass "old" on as it is. An empty list means that no target
// may be called.
INSTANTIATE_TEST_SUITE_P(
    EveryAction, PrimaryActionTable,
    ::testing::Values(
        Dispatch{"SetUpStorePassesTheGame", PrimaryAction::setUpStore(Store::steam), "steam:10",
                 {"setUp steam steam:10"}},
        Dispatch{"Disabled", PrimaryAction::disabled("Unavailable"), "steam:10", {}},
        Dispatch{"InstallIsNotForced", PrimaryAction::install(), "n", {"install n"}},
        Dispatch{"BringOverTakesTheFirstMatchingCandidate", PrimaryAction::bringOver(),
                 "steam:10", {"bringOver steam:10 crossover:First"}},
        Dispatch{"PlayStartsAnInstalledGame", PrimaryAction::play(), "steam:10",
                 {"start steam:10"}},
        Dispatch{"PlayAdvancesAGameNotInstalled", PrimaryAction::play(), "n", {"advance n"}},
        Dispatch{"PlayFollowsAnAlias", PrimaryAction::play(), "old", {"start steam:10"}},
        Dispatch{"ShowGameGetsTheIdAsPassed", PrimaryAction::showGame(), "old", {"showGame old"}},
        Dispatch{"LocateGetsTheIdAsPassed", PrimaryAction::locate(), "old", {"locate old"}},
        Dispatch{"None", PrimaryAction::none(), "steam:10", {}},
        Dispatch{"UnknownGame", PrimaryAction::play(), "missing", {}}),
    [](const ::testing::TestParamInfo<Dispatch>& test) { return std::string(test.param.name); });

TEST_F(PrimaryActionTest, BringOverWithoutACandidateDoesNothing) {
  model->importCandidates.set({});
  model->perform(PrimaryAction::bringOver(), "steam:10");
  EXPECT_TRUE(targets->calls.empty());
}

TEST_F(PrimaryActionTest, DemoModeRunsNoActionNorUpdateChoice) {
  model->isDemo = true;
  for (const PrimaryAction& action :
       {PrimaryAction::setUpStore(Store::steam), PrimaryAction::install(), PrimaryAction::bringOver(),
        PrimaryAction::play(), PrimaryAction::showGame(), PrimaryAction::locate()}) {
    // Playing and bringing over "steam:10" do reach the targets in the table above, so here it is
    // demo mode that holds them back.
    model->perform(action, "steam:10");
  }
  model->installUpdate();
  model->checkForUpdates();
  EXPECT_TRUE(targets->calls.empty());
  EXPECT_TRUE(updates->calls.empty());
}

TEST_F(PrimaryActionTest, SelectingFollowsAliasesAndKeepsTheSelectionForUnknownIds) {
  model->select("old");
  EXPECT_EQ(model->selectedID.get(), GameID{"steam:10"});
  model->select("missing");
  EXPECT_EQ(model->selectedID.get(), GameID{"steam:10"});
}

TEST_F(PrimaryActionTest, DemoSelectionShowsInTheViewEvenForUnknownIds) {
  model->isDemo = true;
  model->select("missing");
  // In demo mode the view takes the id as passed, though the library has no such game. Outside it,
  // the test above shows that an unknown id leaves the selection alone.
  EXPECT_EQ(model->view->selectedID, "missing");
  model->select("n");
  EXPECT_EQ(model->view->selectedID, "n");
  EXPECT_EQ(model->selectedID.get(), GameID{"n"});
}

TEST_F(PrimaryActionTest, UpdateChoicesReachTheController) {
  model->installUpdate();
  model->remindLaterAboutUpdate();
  model->skipUpdate();
  model->checkForUpdates();
  EXPECT_EQ(updates->calls, (std::vector<std::string>{"install", "later", "skip", "check"}));
}

TEST_F(PrimaryActionTest, ClosingThePerformanceResultClearsIt) {
  // A value has to be there first, or the check would pass without anything being cleared.
  model->performanceResult.set("steam:10");
  model->closePerformanceResult();
  EXPECT_FALSE(model->performanceResult.get());
}

}  // namespace
}  // namespace ombrel::testing
