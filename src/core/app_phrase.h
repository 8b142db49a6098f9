// The phrase helpers of base/phrase.h in the app's own language, read from its preferred
// localisations at each call.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/phrase.h"

namespace ombrel::Phrase {

// The locale of the app's language; none when the app speaks English.
std::optional<std::string> appLocale();

std::string joinSentences(const std::vector<std::string>& sentences);

}  // namespace ombrel::Phrase
