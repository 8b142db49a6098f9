#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"

namespace ombrel {

// The after-play question, the report sheet in its setups, the thanks line and the community panel.
// The views and the scenes' own states arrive with the topic; until then each scene shows the base
// fixtures.
std::vector<DemoScene> DemoScenes::community() {
  static const std::vector<DemoScene> scenes = [] {
    const ViewState base = DemoFixtures::baseState();
    return std::vector<DemoScene>{
        planned("run-question", DemoScene::defaultSize, DemoRootKind::library(), base),
        planned("run-report-great", {520, 640}, DemoRootKind::content({}), base),
        planned("run-report-send", {520, 640}, DemoRootKind::content({}), base),
        planned("run-report-sending", {520, 640}, DemoRootKind::content({}), base),
        planned("run-thanks-undo", DemoScene::defaultSize, DemoRootKind::content({}), base),
        planned("run-report-problems", {520, 640}, DemoRootKind::content({}), base),
        planned("run-report-unrecorded", {520, 640}, DemoRootKind::content({}), base),
        planned("run-report-logs", {520, 780}, DemoRootKind::content({}), base),
        planned("run-report-short", {520, 640}, DemoRootKind::content({}), base),
        planned("community-panel", {340, 340}, DemoRootKind::content({}), base),
    };
  }();
  return scenes;
}

}  // namespace ombrel
