/*
 * Plans the steps of a game's launch and moves its progress along them. initialSteps() lists the
 * steps, show() makes one current, and awaitingWindow() returns a copy at the last step, marked as
 * waiting for the window.
 */
#include "model/view/launch_progress.h"

#include <algorithm>
#include <cmath>

namespace ombrel {

std::vector<LaunchProgress::Step> LaunchProgress::initialSteps(const std::optional<Store>& store,
                                                               bool engineReady) {
  std::vector<Step> steps;
  if (!engineReady) steps.push_back(Step::installingEngine());
  steps.push_back(Step::preparingShaders());
  if (store) steps.push_back(Step::openingStore(*store));
  steps.push_back(Step::startingGame());
  return steps;
}

LaunchProgress LaunchProgress::awaitingWindow() const {
  LaunchProgress copy = *this;
  copy.current = steps.empty() ? Step::startingGame() : steps.back();
  copy.requestSent = true;
  copy.detail.reset();
  copy.fraction.reset();
  copy.waitingForWindow = true;
  return copy;
}

void LaunchProgress::show(const Step& step, const std::optional<std::string>& text,
                          std::optional<double> fractionDone) {
  if (std::holds_alternative<Step::RestartingStore>(step.value)) {
    storeStarting = true;
    // A restart isn't planned, so it is added once, before the shaders, or at the end if there is
    // no shader step.
    if (std::find(steps.begin(), steps.end(), step) == steps.end()) {
      auto shaders = std::find(steps.begin(), steps.end(), Step::preparingShaders());
      steps.insert(shaders, step);
    }
  }
  current = step;
  if (fractionDone) {
    // NaN is caught first because clamp would let it through; 1.2 becomes 1.
    const double value = std::isnan(*fractionDone) ? 0.0 : std::clamp(*fractionDone, 0.0, 1.0);
    fraction = value;
    detail = text;
  } else {
    // Text given without a fraction is dropped.
    fraction.reset();
    detail.reset();
  }
}

}  // namespace ombrel
