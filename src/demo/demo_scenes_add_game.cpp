#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"

namespace ombrel {

// The add-game sheet at each of its steps, and the drop overlay over the library window. The views
// and the scenes' own states arrive with the topic; until then each scene shows the base fixtures.
std::vector<DemoScene> DemoScenes::addGame() {
  static const std::vector<DemoScene> scenes = [] {
    const ViewState base = DemoFixtures::baseState();
    return std::vector<DemoScene>{
        planned("addgame-chooser", {640, 520}, DemoRootKind::content({}), base),
        planned("addgame-steam-not-set-up", {640, 520}, DemoRootKind::content({}), base),
        planned("addgame-steam-find", {640, 520}, DemoRootKind::content({}), base),
        planned("addgame-installer-name", {640, 520}, DemoRootKind::content({}), base),
        planned("addgame-installer-running", {640, 520}, DemoRootKind::content({}), base),
        planned("addgame-program-picker", {640, 520}, DemoRootKind::content({}), base),
        planned("addgame-folder-name", {640, 520}, DemoRootKind::content({}), base),
        planned("addgame-crossover", {640, 520}, DemoRootKind::content({}), base),
        planned("addgame-quarlo", {640, 520}, DemoRootKind::content({}), base),
        planned("addgame-done", {640, 520}, DemoRootKind::content({}), base),
        planned("addgame-drop-overlay", DemoScene::defaultSize, DemoRootKind::content({}), base),
    };
  }();
  return scenes;
}

}  // namespace ombrel
