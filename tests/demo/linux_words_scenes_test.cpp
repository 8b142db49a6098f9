// A Linux player reads Linux facts: no scene of the catalogue shows a word that names another
// desktop's things (its keys, its file manager, its graphics path, its machines).
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "demo/demo_scenes.h"
#include "scene_pictures.h"
#include "support/data_root.h"
#include "support/qt/linux_words.h"

namespace ombrel {
namespace {

TEST(LinuxWords, TheCheckFindsWholeWordsOnly) {
  struct Case {
    std::string text;
    std::optional<std::string> found;
  };
  const std::vector<Case> cases{
      {"Save a clip with Ctrl+Alt+S.", std::nullopt},
      {"Save a clip with ⌃⌥S.", "⌥"},
      {"See how games run on Macs like yours.", "Macs"},
      {"Docked and Metallic", std::nullopt},
      {"Open it in the Finder.", "Finder"},
      {"Games open on the display with the menu bar.", "menu bar"},
      {"Apple M3 Pro players report it runs.", std::nullopt},
      {"Metal Gear Solid", std::nullopt},
      {"DirectX 11 → Metal", "Metal"},
  };
  for (const Case& c : cases) EXPECT_EQ(testing::otherDesktopWord(c.text), c.found) << c.text;
}

TEST(LinuxWords, NoSceneShowsAnotherDesktopsWords) {
  const testing::TempDataRoot data;
  std::set<std::string> reported;
  // States a Linux computer never reaches: its probe always finds Rosetta and no macOS.
  const std::set<std::string> neverOnLinux{
      "onboarding-mac-rosetta-missing", "onboarding-mac-rosetta-waiting",
      "onboarding-mac-rosetta-failed",  "onboarding-mac-macos28-beta",
      "issue-rosettaMissing",           "motion2-onboarding-rosetta-installing"};
  for (const DemoScene& scene : DemoScenes::all()) {
    if (neverOnLinux.contains(scene.id)) continue;
    testing::ModelScene shown(scene.id);
    for (const std::string& found : testing::otherDesktopTextsShown())
      if (reported.insert(found).second) ADD_FAILURE() << scene.id << " shows " << found;
  }
}

}  // namespace
}  // namespace ombrel
