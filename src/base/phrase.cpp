#include "base/phrase.h"

#include <unicode/locid.h>

namespace ombrel::Phrase {

std::optional<std::string> appLocale(const std::vector<std::string>& preferred) {
  if (preferred.empty()) return std::nullopt;
  const std::string& first = preferred.front();
  if (first.starts_with("en") || first == "Base") return std::nullopt;
  return first;
}

std::string sentenceSeparator(const std::optional<std::string>& locale) {
  if (!locale) return " ";
  const icu::Locale parsed = icu::Locale::createCanonical(locale->c_str());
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
    if (!first) text += separator;
    text += sentence;
    first = false;
  }
  return text;
}

}  // namespace ombrel::Phrase
