// What the launch capsule shows of a game's start: which step it is on, how far the fill
// reaches, how wide it is and what assistive technology reads.
#pragma once

#include <string>

#include "core/launch_progress.h"

namespace ombrel::LaunchCapsuleValues {

// Never an empty capsule: the fill starts at this.
inline constexpr double minimumFill = 0.06;
inline constexpr double height = 44;

// The number of steps.
int count(const LaunchProgress& progress);
// The position of the current step from 0; 0 when it is not among the steps.
int index(const LaunchProgress& progress);
// index + 1, but never past the count.
int stepNumber(const LaunchProgress& progress);
// How far into the current step: a half while the window is awaited, else the fraction held
// to 0...1 (a value that is not a number counts as 0), else 0.
double within(const LaunchProgress& progress);
// (index + within) / max(count, 1), held to 0.06...1.
double fill(const LaunchProgress& progress);
double width(bool compact);
// Full until the capsule has arrived; the real fill at once under Reduce Motion or in a demo
// scene.
double shownFill(const LaunchProgress& progress, bool arrived, bool reduceMotion, bool demo);
// "3 of 4"; empty without steps.
std::string countText(const LaunchProgress& progress);
// "Step 3 of 4"; empty without steps.
std::string accessibilityValue(const LaunchProgress& progress);

struct Border {
  double opacity;
  double width;
  bool operator==(const Border&) const = default;
};
Border border(bool highContrast);

}  // namespace ombrel::LaunchCapsuleValues
