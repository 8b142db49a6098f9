// A fraction written as a percentage without decimals, in a given locale; core/app_phrase.h
// has the forms in the app's own locale. Safe from any thread.
#pragma once

#include <optional>
#include <string>

namespace ombrel::Percent {

// The fraction clamped to 0…1 (NaN counts as 0), as a whole percentage rounded half to
// even, in the locale, or in "en_GB" without one: 0.456 reads "46%".
std::string text(double fraction, const std::optional<std::string>& locale);

// None for an absent fraction, so work of unknown progress shows no "0%".
std::optional<std::string> optionalText(std::optional<double> fraction,
                                        const std::optional<std::string>& locale);

}  // namespace ombrel::Percent
