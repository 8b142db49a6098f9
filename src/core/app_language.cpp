/*
 * Keeps the app's language list in one process-wide holder and takes the app's language code from
 * the front of it.
 */
#include "core/app_language.h"

namespace ombrel {

std::shared_ptr<const AppLocalizations> AppLocalizations::shared() { return sharedHolder().get(); }

Shared<const AppLocalizations>& AppLocalizations::sharedHolder() {
  static Shared<const AppLocalizations> holder(
      [] { return std::make_shared<const FixedAppLocalizations>(std::vector<std::string>{"en"}); });
  return holder;
}

namespace RegionLanguage {

std::string appLanguageCode() {
  std::shared_ptr<const AppLocalizations> localizations = AppLocalizations::shared();
  std::vector<std::string> preferred =
      localizations ? localizations->preferred() : std::vector<std::string>();
  // Only the first entry counts: {"de", "en"} gives "de", while {"Base", "de"} gives "en". The
  // empty() test must come first, as front() needs an entry.
  if (preferred.empty() || preferred.front() == "Base" || preferred.front().empty()) return "en";
  return preferred.front();
}

}  // namespace RegionLanguage

}  // namespace ombrel
