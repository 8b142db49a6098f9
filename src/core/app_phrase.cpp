/*
 * Binds the phrase, percent and duration helpers to the app's language: the overloads here fetch
 * the locale or the translated words and hand them to the base overloads that take them as
 * arguments. Nothing is cached here, so a changed language shows in the next text.
 */
#include "core/app_phrase.h"

#include "core/app_language.h"
#include "core/localizer.h"

namespace ombrel::Phrase {

namespace {

// Looked up as it stands: its placeholders are filled by the base forms, not by localized().
std::string translated(std::string_view key, std::string_view note) {
  const std::shared_ptr<const Localizer> localizer = Localizer::shared();
  // Without a localizer the key itself, which is the English text, is the result.
  return localizer ? localizer->localized(key, note) : std::string(key);
}

}  // namespace

std::optional<std::string> appLocale() {
  const auto localizations = AppLocalizations::shared();
  return appLocale(localizations ? localizations->preferred() : std::vector<std::string>());
}

std::string formatLocale() { return formatLocale(appLocale()); }

std::string joinSentences(const std::vector<std::string>& sentences) {
  return joinSentences(sentences, appLocale());
}

std::string list(const std::vector<std::string>& names) {
  // Fewer than two names need no joining words, so the string table is not asked.
  if (names.size() < 2) return list(names, ListWords{});
  const ListWords english;
  return list(names, ListWords{translated(english.comma, {}),
                               translated(english.lastTwo, "The last two names of a list")});
}

std::string gameCount(std::int64_t count) {
  const CountWords english;
  // Only the form that count selects is translated: 1 looks up the singular, 0 or 5 the plural.
  // The other form stays English.
  return gameCount(count, count == 1 ? CountWords{translated(english.one, {}), english.many}
                                     : CountWords{english.one, translated(english.many, {})});
}

}  // namespace ombrel::Phrase

namespace ombrel::Percent {

std::string text(double fraction) { return text(fraction, Phrase::appLocale()); }

std::optional<std::string> optionalText(std::optional<double> fraction) {
  return optionalText(fraction, Phrase::appLocale());
}

}  // namespace ombrel::Percent

namespace ombrel::DurationText {

std::string seconds(std::int64_t count) { return seconds(count, Phrase::appLocale()); }

}  // namespace ombrel::DurationText
