// Texts that read naturally in the app's language: sentences joined with the separator of
// that language, and the locale the app's texts follow. These forms take the app's
// localisations or locale as an argument; core/app_phrase.h reads the app's own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel::Phrase {

// The locale of the first preferred localisation; none when there is none, or when it is
// English (it begins with "en") or "Base".
std::optional<std::string> appLocale(const std::vector<std::string>& preferred);

// "" for Chinese and Japanese, otherwise one space; one space without a locale.
std::string sentenceSeparator(const std::optional<std::string>& locale);

// The non-empty sentences in order, with the separator of the locale between them.
std::string joinSentences(const std::vector<std::string>& sentences,
                          const std::optional<std::string>& locale);

}  // namespace ombrel::Phrase
