#include "core/app_language.h"

namespace ombrel {

Shared<AppLocalizations>& AppLocalizations::shared() {
  static Shared<AppLocalizations> holder(
      [] { return std::make_shared<FixedAppLocalizations>(std::vector<std::string>{"en"}); });
  return holder;
}

namespace RegionLanguage {

std::string appLanguageCode() {
  std::shared_ptr<AppLocalizations> localizations = AppLocalizations::shared().get();
  std::vector<std::string> preferred =
      localizations ? localizations->preferred() : std::vector<std::string>();
  if (preferred.empty() || preferred.front() == "Base" || preferred.front().empty()) return "en";
  return preferred.front();
}

}  // namespace RegionLanguage

}  // namespace ombrel
