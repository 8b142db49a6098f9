#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"

namespace ombrel {

// The game check sheet with its answers. The views and the
// scenes' own states arrive with the topic; until then each scene shows the base fixtures.
// Made anew on each call.
std::vector<DemoScene> DemoScenes::gameCheck() {
  const ViewState base = DemoFixtures::baseState();
  return std::vector<DemoScene>{
      planned("game-check-r2-empty", {640, 700}, DemoRootKind::content({}), base),
      planned("game-check-r2-works", {640, 700}, DemoRootKind::content({}), base),
      planned("game-check-r2-matches", {640, 700}, DemoRootKind::content({}), base),
      planned("game-check-r2-anticheat", {640, 700}, DemoRootKind::content({}), base),
      planned("game-check-r2-link", {640, 700}, DemoRootKind::content({}), base),
      planned("game-check-r2-typo", {640, 700}, DemoRootKind::content({}), base),
      planned("game-check-r2-unknown", {640, 700}, DemoRootKind::content({}), base),
      planned("game-check-r2-steam", {640, 700}, DemoRootKind::content({}), base),
  };
}

}  // namespace ombrel
