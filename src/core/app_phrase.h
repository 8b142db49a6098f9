// The phrase helpers of base/phrase.h, base/percent.h and base/duration_text.h in the app’s own
// language, read from its preferred localisations and string table at each call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/duration_text.h"
#include "base/percent.h"
#include "base/phrase.h"

namespace ombrel::Phrase {

// The locale of the app's language; none when the app speaks English.
std::optional<std::string> appLocale();

// The app's locale, or "en_GB" when the app speaks English.
std::string formatLocale();

std::string joinSentences(const std::vector<std::string>& sentences);

// With the app's translations of ", " and "%@ and %@".
std::string list(const std::vector<std::string>& names);

// With the app's translations of "1 game" and "%lld games".
std::string gameCount(std::int64_t count);

}  // namespace ombrel::Phrase

namespace ombrel::Percent {

// In the app's locale.
std::string text(double fraction);
std::optional<std::string> optionalText(std::optional<double> fraction);

}  // namespace ombrel::Percent

namespace ombrel::DurationText {

// In the app's locale.
std::string seconds(std::int64_t count);

}  // namespace ombrel::DurationText
