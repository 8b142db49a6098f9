// The play sequence scenes' run question: the context of the Overwatch play, which the run
// report's Settings lines read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/demo_scenes.h"
#include "demo/game_settings_fixtures.h"
#include "model/run_settings_summary.h"

namespace ombrel {
namespace {

const ViewState& stateOf(const std::vector<DemoScene>& scenes, const std::string& id) {
  for (const DemoScene& scene : scenes)
    if (scene.id == id) return scene.state;
  ADD_FAILURE() << "no scene " << id;
  return scenes.front().state;
}

TEST(PlaySequenceScenes, TheOverwatchPlayCarriesTheSettingsOfTheFixtureSnapshot) {
  const std::vector<DemoScene> scenes = DemoScenes::playing();
  const std::vector<std::string> fixture =
      RunSettingsSummary::lines(GameSettingsFixtures::snapshot());
  ASSERT_FALSE(fixture.empty()) << "the fixture game has settings of its own";

  const ViewState& overwatch = stateOf(scenes, "played-question");
  ASSERT_TRUE(overwatch.runQuestion);
  EXPECT_EQ(overwatch.runQuestion->context.settings, fixture);
  EXPECT_EQ(overwatch.runQuestion->context.engine, "ombrel-20261015.6");

  // The added game's first play changed nothing.
  const ViewState& added = stateOf(scenes, "played-short-first");
  ASSERT_TRUE(added.runQuestion);
  EXPECT_TRUE(added.runQuestion->context.settings.empty());
}

}  // namespace
}  // namespace ombrel
