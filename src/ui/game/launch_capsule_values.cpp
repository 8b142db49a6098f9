/*
 * Computes the capsule's numbers and texts from a launch's progress, without state of its own.
 * index() finds the current step, and stepNumber(), fill() and the two texts build on it, so the
 * count that is read and the fill that is drawn follow the same step.
 */
#include "ui/game/launch_capsule_values.h"

#include <algorithm>
#include <cmath>

#include "core/localizer.h"

namespace ombrel::LaunchCapsuleValues {

int count(const LaunchProgress& progress) { return static_cast<int>(progress.steps.size()); }

int index(const LaunchProgress& progress) {
  const auto found = std::find(progress.steps.begin(), progress.steps.end(), progress.current);
  return found == progress.steps.end() ? 0 : static_cast<int>(found - progress.steps.begin());
}

int stepNumber(const LaunchProgress& progress) {
  // The cap matters without steps: index() gives 0, and 0 + 1 is held to a count of 0.
  return std::min(index(progress) + 1, count(progress));
}

double within(const LaunchProgress& progress) {
  if (progress.waitingForWindow) return 0.5;
  // Tested before the clamp, which would let a NaN through; an infinite fraction counts as 0 too.
  if (!progress.fraction || !std::isfinite(*progress.fraction)) return 0;
  return std::clamp(*progress.fraction, 0.0, 1.0);
}

double fill(const LaunchProgress& progress) {
  // On the third of four steps, half done, this is (2 + 0.5) / 4 = 0.625. The floor of 1 avoids
  // dividing by zero when there are no steps.
  const double done = (index(progress) + within(progress)) / std::max(count(progress), 1);
  return std::clamp(done, minimumFill, 1.0);
}

double width(bool compact) { return compact ? 240 : 264; }

double shownFill(const LaunchProgress& progress, bool arrived, bool reduceMotion, bool demo) {
  return arrived || reduceMotion || demo ? fill(progress) : 1.0;
}

std::string countText(const LaunchProgress& progress) {
  if (count(progress) == 0) return {};
  return localized("%@ of %@", "launch step count",
                   {std::to_string(stepNumber(progress)), std::to_string(count(progress))});
}

std::string accessibilityValue(const LaunchProgress& progress) {
  if (count(progress) == 0) return {};
  return localized("Step %@ of %@", "",
                   {std::to_string(stepNumber(progress)), std::to_string(count(progress))});
}

Border border(bool highContrast) { return highContrast ? Border{0.55, 1.5} : Border{0.16, 1}; }

}  // namespace ombrel::LaunchCapsuleValues
