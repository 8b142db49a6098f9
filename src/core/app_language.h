// The language the app speaks: the first of its preferred localisations. The app-language
// service supplies the real list (the localisations the app carries, best match for the
// user first); until it does, the app carries English only.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/shared.h"

namespace ombrel {

class AppLocalizations {
 public:
  virtual ~AppLocalizations() = default;
  // Language codes, best first; "Base" stands for the untranslated resources.
  virtual std::vector<std::string> preferred() const = 0;

  // English only by default.
  static std::shared_ptr<const AppLocalizations> shared();
  // Where shared() comes from: set where the app is assembled, overridden in tests.
  static Shared<const AppLocalizations>& sharedHolder();
};

class FixedAppLocalizations final : public AppLocalizations {
 public:
  explicit FixedAppLocalizations(std::vector<std::string> languages)
      : languages_(std::move(languages)) {}
  std::vector<std::string> preferred() const override { return languages_; }

 private:
  std::vector<std::string> languages_;
};

namespace RegionLanguage {

// The first preferred localisation unless it is "Base"; "en" when there is none or it is.
// Read at each call.
std::string appLanguageCode();

}  // namespace RegionLanguage

}  // namespace ombrel
