#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/demo_scenes.h"
#include "scene_pictures.h"
#include "support/data_root.h"

namespace ombrel {
namespace {

TEST(TuningScenes, SwitchStatesAndTheSavedNotice) {
  const testing::TempDataRoot data;
  const std::vector<DemoScene> scenes = DemoScenes::tuning();
  std::vector<std::string> ids;
  for (const DemoScene& scene : scenes) ids.push_back(scene.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"gamesettings-tuning", "gamesettings-tuning-armed",
                                           "gamesettings-tuning-recording", "home-tuning-saved",
                                           "home-tuning-failed"}));
  ASSERT_EQ(scenes.size(), 5u);
  EXPECT_TRUE(scenes[3].state.tuningSaved && scenes[3].state.tuningSaved->folder);
  EXPECT_TRUE(scenes[4].state.tuningSaved && !scenes[4].state.tuningSaved->folder);
  for (const DemoScene& scene : scenes) {
    testing::ShownScene shown(scene);
    shown.picture();
  }
}

}  // namespace
}  // namespace ombrel
