#include "model/last_run_card.h"

#include <algorithm>
#include <cmath>

namespace ombrel::LastRunCard {

int wholeNumber(double value) {
  if (std::isnan(value)) return 0;
  // Clamped before the conversion, so no value is too large for an int.
  const double kept = std::clamp(std::round(value), 0.0, static_cast<double>(largestWholeNumber));
  return static_cast<int>(kept);
}

}  // namespace ombrel::LastRunCard
