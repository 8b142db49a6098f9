// A second language for tests: a string table of a few keys (every other text is its key) and
// the app's preferred languages, each set for one scope; or every text bracketed.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app_language.h"
#include "core/localizer.h"

namespace ombrel::testing {

class StringTable final : public Localizer {
 public:
  explicit StringTable(std::map<std::string, std::string> table) : table_(std::move(table)) {}
  std::string localized(std::string_view key, std::string_view) const override {
    const auto found = table_.find(std::string(key));
    return found == table_.end() ? std::string(key) : found->second;
  }

 private:
  std::map<std::string, std::string> table_;
};

// Every text in brackets, so a test sees which texts went through the localiser.
class BracketedTexts final : public Localizer {
 public:
  std::string localized(std::string_view key, std::string_view) const override {
    return "[" + std::string(key) + "]";
  }
};

// Texts come out bracketed while the returned scope lives.
inline Shared<const Localizer>::Override bracketed() {
  return Localizer::sharedHolder().override(std::make_shared<const BracketedTexts>());
}

// The app speaks the language of the table while the returned scopes live.
struct SpokenLanguage {
  Shared<const AppLocalizations>::Override languages;
  Shared<const Localizer>::Override table;
};

inline SpokenLanguage speak(std::vector<std::string> languages,
                            std::map<std::string, std::string> table) {
  return {
      AppLocalizations::sharedHolder().override(
          std::make_shared<const FixedAppLocalizations>(std::move(languages))),
      Localizer::sharedHolder().override(std::make_shared<const StringTable>(std::move(table)))};
}

}  // namespace ombrel::testing
