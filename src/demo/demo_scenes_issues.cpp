#include <string>

#include "base/issue_code.h"
#include "demo/demo_scenes.h"

namespace ombrel {

// One issue card per issue code, in the codes' order, over the empty state. The card view
// arrives with the issue samples.
std::vector<DemoScene> DemoScenes::issues() {
  static const std::vector<DemoScene> scenes = [] {
    std::vector<DemoScene> made;
    for (IssueCode code : issue_code::allCases()) {
      made.push_back(planned("issue-" + std::string(rawValue(code)), {960, 460},
                             DemoRootKind::content({}), ViewState{}));
    }
    return made;
  }();
  return scenes;
}

}  // namespace ombrel
