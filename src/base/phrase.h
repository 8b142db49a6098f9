// Texts that read naturally in the app's language: sentences joined with the separator of
// that language, lists of names, game counts, and the locale the app's texts and numbers
// follow. These forms take the app's localisations, locale or translated words as
// arguments; core/app_phrase.h reads the app's own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel::Phrase {

// Numbers follow the app's language, not the user's region; English ones are written the
// British way.
inline constexpr const char* englishFormatLocale = "en_GB";

// The locale of the first preferred localisation; none when there is none, or when it is
// English (it begins with "en") or "Base".
std::optional<std::string> appLocale(const std::vector<std::string>& preferred);

// The locale numbers are written in: the app's locale, or "en_GB" without one.
std::string formatLocale(const std::optional<std::string>& appLocale);

// "" for Chinese and Japanese, otherwise one space; one space without a locale.
std::string sentenceSeparator(const std::optional<std::string>& locale);

// The non-empty sentences in order, with the separator of the locale between them.
std::string joinSentences(const std::vector<std::string>& sentences,
                          const std::optional<std::string>& locale);

// The words a list and a count are made of, as the app's string table translates them. The
// defaults are the English texts, which are also the keys of the table.
struct ListWords {
  // Between the names before the last two.
  std::string comma = ", ";
  // The last two names: the head in the first "%@", the last name in the second.
  std::string lastTwo = "%@ and %@";
};

struct CountWords {
  std::string one = "1 game";
  // The count stands in "%lld".
  std::string many = "%lld games";
};

// The template with each placeholder replaced, in order, by the next value; a placeholder
// without a value is left as it is. Values go in as they are: a value that holds the
// placeholder itself is never read as one.
std::string filled(std::string_view pattern, std::string_view placeholder,
                   const std::vector<std::string>& values);

// "" for no names, the name for one, "a and b", "a, b and c" in English: no comma before the
// last name unless the translation puts one there.
std::string list(const std::vector<std::string>& names, const ListWords& words);

// "1 game" for exactly one; "<n> games" for every other count, 0 and negative ones too.
std::string gameCount(std::int64_t count, const CountWords& words);

}  // namespace ombrel::Phrase
