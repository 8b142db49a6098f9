// A span of time written the way a locale writes durations, with the unit word in full;
// core/app_phrase.h has the form in the app's own locale. Safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ombrel::DurationText {

// Whole seconds only, in the locale, or in "en_GB" without one: "1 second", "30 seconds".
std::string seconds(std::int64_t count, const std::optional<std::string>& locale);

}  // namespace ombrel::DurationText
