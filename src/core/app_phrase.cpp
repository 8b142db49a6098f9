#include "core/app_phrase.h"

#include "core/app_language.h"

namespace ombrel::Phrase {

std::optional<std::string> appLocale() {
  const auto localizations = AppLocalizations::shared();
  return appLocale(localizations ? localizations->preferred() : std::vector<std::string>());
}

std::string joinSentences(const std::vector<std::string>& sentences) {
  return joinSentences(sentences, appLocale());
}

}  // namespace ombrel::Phrase
