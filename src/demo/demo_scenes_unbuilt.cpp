#include "demo/demo_scenes.h"

// The topics whose scenes are not built yet keep their place in the catalogue with an empty
// list; each moves into a file of its own when its scenes arrive.
namespace ombrel {

std::vector<DemoScene> DemoScenes::vote() { return {}; }
std::vector<DemoScene> DemoScenes::redesignVote() { return {}; }

}  // namespace ombrel
