// The user's preferred languages, most preferred first, as BCP 47-style tags ("en-GB").
// On Linux they come from the gettext variables: LANGUAGE (a colon-separated list), then
// the locale in force for messages (LC_ALL, else LC_MESSAGES, else LANG).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel {

class PreferredLanguages {
 public:
  virtual ~PreferredLanguages() = default;
  virtual std::vector<std::string> languages() const = 0;

  // The live list, read from the process environment on each call.
  static const PreferredLanguages& system();
};

// Looks up one environment variable; nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

class EnvironmentLanguages final : public PreferredLanguages {
 public:
  explicit EnvironmentLanguages(EnvironmentLookup lookup);
  std::vector<std::string> languages() const override;

 private:
  EnvironmentLookup lookup_;
};

// A fixed list, for tests and demo scenes.
class FixedLanguages final : public PreferredLanguages {
 public:
  explicit FixedLanguages(std::vector<std::string> languages) : languages_(std::move(languages)) {}
  std::vector<std::string> languages() const override { return languages_; }

 private:
  std::vector<std::string> languages_;
};

// One locale name as the environment writes it ("en_GB.UTF-8@euro") as a language tag
// ("en-GB"); nullopt for the C and POSIX locales and for empty names.
std::optional<std::string> languageTagFromLocaleName(std::string_view name);

}  // namespace ombrel
