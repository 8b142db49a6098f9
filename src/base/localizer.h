// The app's translations of its own texts: a sentence or tag part is looked up under its
// English text, and values are put into its "%@" places afterwards. The app-language service
// supplies the real table; until then the app speaks English and every text is its key.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shared.h"

namespace ombrel {

class Localizer {
 public:
  virtual ~Localizer() = default;

  // The translation of `key` in the app's language, or the key itself; `note` tells
  // translators where the text appears.
  virtual std::string localized(std::string_view key, std::string_view note) const = 0;

  // The English stand-in by default.
  static std::shared_ptr<const Localizer> shared();
  // Where shared() comes from: set where the app is assembled, overridden in tests.
  static Shared<const Localizer>& sharedHolder();
};

class EnglishLocalizer final : public Localizer {
 public:
  std::string localized(std::string_view key, std::string_view) const override {
    return std::string(key);
  }
};

// The translation of the template with each "%@" replaced by the next value and each "%2$@"
// by the value of that number, so a translation may reorder them; unfilled places stay.
std::string localized(std::string_view key, std::string_view note = {},
                      const std::vector<std::string>& values = {});

}  // namespace ombrel
