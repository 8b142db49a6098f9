/*
 * Builds display text from plain arguments and keeps no state between calls. List and count
 * wording both go through one left-to-right template filler, while the sentence joiner asks for
 * its separator once per call. An absent locale stands for English throughout.
 */
#include "base/phrase.h"

#include <unicode/locid.h>

namespace ombrel::Phrase {

std::string filled(std::string_view pattern, std::string_view placeholder,
                   const std::vector<std::string>& values) {
  std::string out;
  std::size_t next = 0;
  std::size_t at = 0;
  while (at < pattern.size()) {
    // An empty placeholder would match everywhere without moving forward, so it is ruled out. Near
    // the end the comparison sees only the characters left, so a cut-off placeholder is copied as
    // text.
    if (next < values.size() && !placeholder.empty() &&
        pattern.compare(at, placeholder.size(), placeholder) == 0) {
      out += values[next++];
      at += placeholder.size();
    } else {
      out += pattern[at++];
    }
  }
  return out;
}

std::optional<std::string> appLocale(const std::vector<std::string>& preferred) {
  if (preferred.empty()) return std::nullopt;
  const std::string& first = preferred.front();
  if (first.starts_with("en") || first == "Base") return std::nullopt;
  return first;
}

std::string formatLocale(const std::optional<std::string>& appLocale) {
  return appLocale ? *appLocale : std::string(englishFormatLocale);
}

std::string sentenceSeparator(const std::optional<std::string>& locale) {
  if (!locale) return " ";
  const icu::Locale parsed = icu::Locale::createCanonical(locale->c_str());
  // Only the language part is compared, so "zh-Hans" and "zh-Hant" both count as "zh".
  const std::string language = parsed.getLanguage();
  return language == "zh" || language == "ja" ? "" : " ";
}

std::string joinSentences(const std::vector<std::string>& sentences,
                          const std::optional<std::string>& locale) {
  const std::string separator = sentenceSeparator(locale);
  std::string text;
  bool first = true;
  for (const auto& sentence : sentences) {
    if (sentence.empty()) continue;
    // A flag, not the index, because leading empty sentences are skipped.
    if (!first) text += separator;
    text += sentence;
    first = false;
  }
  return text;
}

std::string list(const std::vector<std::string>& names, const ListWords& words) {
  if (names.empty()) return "";
  if (names.size() == 1) return names.front();
  std::string head;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    if (i > 0) head += words.comma;
    head += names[i];
  }
  // For a, b, c the head is "a, b", giving "a, b and c".
  return filled(words.lastTwo, "%@", {head, names.back()});
}

std::string gameCount(std::int64_t count, const CountWords& words) {
  if (count == 1) return words.one;
  return filled(words.many, "%lld", {std::to_string(count)});
}

}  // namespace ombrel::Phrase
