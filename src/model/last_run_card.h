// How a game's measured frame rates are written as numbers.
#pragma once

namespace ombrel::LastRunCard {

inline constexpr int largestWholeNumber = 99'999;

// The nearest whole number, halves away from zero, kept within 0 to 99,999; NaN gives 0.
int wholeNumber(double value);

}  // namespace ombrel::LastRunCard
