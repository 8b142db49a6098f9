#include <string>

#include "base/issue_code.h"
#include "demo/demo_scenes.h"
#include "demo/issue_sample.h"
#include "model/issue_texts.h"

namespace ombrel {

// One issue card per issue code this system raises, in the codes' order, over the empty state,
// so the wording, recovery and log offer of every problem can be read side by side.
std::vector<DemoScene> DemoScenes::issues() {
  static const std::vector<DemoScene> scenes = [] {
    std::vector<DemoScene> made;
    for (IssueCode code : issue_code::allCases()) {
      if (!IssueTexts::raisedHere(code)) continue;
      made.push_back(planned("issue-" + std::string(rawValue(code)), {960, 460},
                             DemoRootKind::content([code](QWidget* parent) -> QWidget* {
                               return new IssueSample(code, parent);
                             }),
                             ViewState{}));
    }
    return made;
  }();
  return scenes;
}

}  // namespace ombrel
