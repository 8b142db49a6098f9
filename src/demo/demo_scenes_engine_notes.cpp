#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"

namespace ombrel {

// The note that a game runs on another engine this time, while launching and playing. The views and
// the scenes' own states arrive with the topic; until then each scene shows the base fixtures.
std::vector<DemoScene> DemoScenes::engineNotes() {
  static const std::vector<DemoScene> scenes = [] {
    const ViewState base = DemoFixtures::baseState();
    return std::vector<DemoScene>{
        planned("launch-engine-note", DemoScene::defaultSize, DemoRootKind::library(), base),
        planned("launch-engine-note-slow", DemoScene::defaultSize, DemoRootKind::library(), base),
        planned("playing-engine-note", DemoScene::defaultSize, DemoRootKind::library(), base),
        planned("launch-engine-note-store-closed", DemoScene::defaultSize, DemoRootKind::library(),
                base),
        planned("playing-engine-note-store-closed", DemoScene::defaultSize, DemoRootKind::library(),
                base),
        planned("launch-engine-note-added", DemoScene::defaultSize, DemoRootKind::library(), base),
        planned("playing-engine-note-added", DemoScene::defaultSize, DemoRootKind::library(), base),
    };
  }();
  return scenes;
}

}  // namespace ombrel
