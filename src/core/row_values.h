// Numbers as the interface rows keep them. A row must equal itself, or every rebuilt
// snapshot would differ from the last and be published again; a NaN never equals itself.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

namespace ombrel::RowValues {

// Within 0 to 1; not a number counts as 0.
inline double fraction(double value) {
  return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

inline std::optional<double> fraction(std::optional<double> value) {
  if (!value) return std::nullopt;
  return fraction(*value);
}

// A count of seconds; anything but a finite number counts as 0.
inline double seconds(double value) { return std::isfinite(value) ? value : 0.0; }

}  // namespace ombrel::RowValues
