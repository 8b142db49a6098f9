// The onboarding's move scenes show fixed places, never the folders of the machine that takes
// the picture: the page that says where the app runs from, and the move step with each plan.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "demo/demo_scenes.h"
#include "scene_pictures.h"
#include "support/data_root.h"
#include "ui/kit/kit_button.h"
#include "ui/kit/text_block.h"
#include "ui/onboarding/move_step.h"

namespace ombrel {
namespace {

// Returns a reference into the caller's list, so that list must outlive the result. An unknown id
// throws, which ends the test instead of going on with a wrong scene.
const DemoScene& onboardingScene(const std::vector<DemoScene>& scenes, const std::string& id) {
  const auto found = std::find_if(scenes.begin(), scenes.end(),
                                  [&](const DemoScene& scene) { return scene.id == id; });
  if (found == scenes.end()) throw std::runtime_error("no scene " + id);
  return *found;
}

std::vector<std::string> textsOf(const QWidget* widget) {
  std::vector<std::string> texts;
  for (const TextBlock* block : testing::childrenOf<TextBlock>(widget))
    texts.push_back(block->text());
  return texts;
}

TEST(MoveStepScenes, ShowFixedPlacesAndEachPlan) {
  const testing::TempDataRoot data;
  const std::vector<DemoScene> scenes = DemoScenes::onboarding();
  // The folder of the running test program, which is what a scene would show if it used the real
  // location instead of the fixed one.
  const std::string machineFolder = QCoreApplication::applicationDirPath().toStdString();
  {
    // The inner block ends this scene's window before the move steps are shown below.
    testing::ShownScene shown(onboardingScene(scenes, "onboarding-move-app"));
    const QWidget* content = shown.root().content();
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(testing::childrenOf<MoveToApplicationsStep>(content).empty());
    bool fixedFolder = false;
    for (const std::string& text : textsOf(content)) {
      EXPECT_EQ(text.find(machineFolder), std::string::npos) << text;
      // The fixed folder needs to be named in just one of the texts, so the result is gathered
      // over the loop, whereas the machine's folder is refused in each text separately.
      fixedFolder = fixedFolder || text.find("runs from /usr/bin.") != std::string::npos;
    }
    EXPECT_TRUE(fixedFolder);
    shown.picture();
  }

  const struct {
    const char* id;
    // One fragment per notice, in order. An empty list means that no notice may show at all, as
    // for the plain copy.
    std::vector<std::string> noticeHas;
    const char* button;
  } cases[] = {
      {"onboarding-move-app-copy", {}, "Move to Applications"},
      {"onboarding-move-app-replace", {"The older Ombrel 1.3.2"}, "Move to Applications"},
      {"onboarding-move-app-installed", {"Ombrel 1.5.0 is already in Applications"},
       "Open Ombrel in Applications"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    testing::ShownScene shown(onboardingScene(scenes, c.id));
    const std::vector<MoveToApplicationsStep*> steps =
        testing::childrenOf<MoveToApplicationsStep>(shown.root().content());
    ASSERT_EQ(steps.size(), 1u);
    const MoveToApplicationsStep* step = steps.front();
    // The plan is dereferenced next, so a step without one must stop the test.
    ASSERT_TRUE(step->plan());
    EXPECT_EQ(step->plan()->target, std::filesystem::path("/home/player/Applications/Ombrel"));
    const std::vector<std::string> notices = step->notices();
    // Makes the count exact and keeps the shared index valid for both lists: an extra notice fails
    // here even if the expected one is present.
    ASSERT_EQ(notices.size(), c.noticeHas.size());
    for (std::size_t i = 0; i < notices.size(); ++i)
      EXPECT_NE(notices[i].find(c.noticeHas[i]), std::string::npos) << notices[i];
    // The button depends on the plan: copying and replacing both offer the move, while a newer
    // copy already in place offers to open that one.
    EXPECT_EQ(step->mainButton()->text().toStdString(), c.button);
    shown.picture();
  }
}

}  // namespace
}  // namespace ombrel
