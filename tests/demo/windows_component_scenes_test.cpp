/*
 * Checks the demo scenes for Windows components by reading the state each one carries, then builds
 * and pictures them all. Scenes with an offer or a failure must tie one issue to the Hollow Garden
 * game by id, while the installing and installed scenes are told apart by the game's button and a
 * single activity.
 */
#include <gtest/gtest.h>

#include <string>

#include "demo/demo_scenes.h"
#include "demo/game_settings_fixtures.h"
#include "scene_pictures.h"

namespace ombrel {
namespace {

// The list is static, so it is built once and the returned references stay valid for the whole
// run. An unknown id records a failure and yields the first scene.
const DemoScene& named(const std::string& id) {
  static const std::vector<DemoScene> scenes = DemoScenes::windowsComponents();
  for (const DemoScene& scene : scenes)
    if (scene.id == id) return scene;
  ADD_FAILURE() << "no scene " << id;
  return scenes.front();
}

// Set before the tests start, because the expected log paths below are built from it.
const std::string hollow = GameSettingsFixtures::hollowGarden().id;

TEST(WindowsComponentScenes, OffersAndFailuresPointHollowGardenAtItsIssue) {
  struct Case {
    const char* id;
    IssueCode code;
    std::string log;
  };
  // The issue's code decides its log: a missing file points to the game's own launch log, a failed
  // component to the installer log, whose name holds no game id.
  const std::vector<Case> cases{
      {"component-offer", IssueCode::windowsFileMissing, "games/" + hollow + "-launch.log"},
      {"component-offer-two", IssueCode::windowsFileMissing, "games/" + hollow + "-launch.log"},
      {"component-no-offer", IssueCode::windowsFileMissing, "games/" + hollow + "-launch.log"},
      {"component-download-failed", IssueCode::windowsComponentFailed, "games-installer.log"},
      {"component-refused", IssueCode::windowsComponentFailed, "games-installer.log"},
      {"component-not-installed", IssueCode::windowsComponentFailed, "games-installer.log"},
  };
  for (const Case& expected : cases) {
    SCOPED_TRACE(expected.id);
    const ViewState& state = named(expected.id).state;
    ASSERT_EQ(state.issues.size(), 1u);
    EXPECT_EQ(state.issues[0].code, expected.code);
    EXPECT_EQ(state.issues[0].log, expected.log);
    EXPECT_EQ(state.selectedID, hollow);
    // get_if gives null when the game is in another state, so the assertion must come before the
    // issue id is read.
    const auto* attention =
        std::get_if<GameState::NeedsAttention>(&state.game(hollow)->state.value);
    ASSERT_NE(attention, nullptr);
    EXPECT_EQ(attention->issueID, state.issues[0].id);
    // Nothing plays behind the page.
    for (const GameItem& game : state.games.rows())
      EXPECT_FALSE(game.state.is<GameState::Playing>()) << game.id;
  }
  // The offers differ in what they offer, so their recoveries differ too.
  EXPECT_NE(named("component-offer").state.issues[0].recovery,
            named("component-no-offer").state.issues[0].recovery);
}

TEST(WindowsComponentScenes, InstallingChangesOnlyTheButton) {
  const ViewState& installing = named("component-installing").state;
  EXPECT_TRUE(installing.issues.empty());
  const GameItem* game = installing.game(hollow);
  ASSERT_NE(game, nullptr);
  EXPECT_TRUE(game->state.is<GameState::Installed>());
  // The game still counts as installed during the download; only its Play button is held back.
  EXPECT_EQ(game->primary, PrimaryAction::disabled("Play"));
  ASSERT_EQ(installing.activities.size(), 1u);
  // Exact equality works because the fraction is a set value and not a computed one.
  EXPECT_EQ(installing.activities[0].fraction, 0.42);
  EXPECT_TRUE(installing.activities[0].cancellable);

  const ViewState& installed = named("component-installed").state;
  EXPECT_EQ(installed.game(hollow)->primary, PrimaryAction::play());
  ASSERT_EQ(installed.activities.size(), 1u);
  EXPECT_TRUE(installed.activities[0].finished);
  // The finished activity offers to play the same game, so its action must carry that id.
  EXPECT_EQ(installed.activities[0].action, ActivityAction::play(hollow));
}

TEST(WindowsComponentScenes, EveryScenePictured) {
  // Walks the list itself, so a newly added scene is pictured without a change here.
  for (const DemoScene& scene : DemoScenes::windowsComponents()) {
    testing::ModelScene shown(scene.id);
    shown.picture();
  }
}

}  // namespace
}  // namespace ombrel
