// The Battle.net client's language setting, worked out from the user's language tags.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel::RegionLanguage {

// The locale of the first tag that has one, in the user's order; "enUS" when none has.
std::string battlenetLocale(const std::vector<std::string>& languageTags);

// One tag ("en-GB", "zh_Hant_HK", "es-419") to a Battle.net locale ("enGB", "zhTW",
// "esMX"), or nullopt for a language the client does not offer.
std::optional<std::string> battlenetLocaleForLanguage(std::string_view languageTag);

// The key of `keys` that best serves a language ("en-AU" → "en", "zh-TW" → "zh-Hant"): one
// equal but for case; else among the keys of the same language and script (likely subtags
// filling in what a tag leaves out), the one of the language's region, then the first without
// a region, then the first; none when no key is of that language and script.
std::optional<std::string> bestKey(std::string_view language, const std::vector<std::string>& keys);

// The value under the language itself, else under its best key.
template <class Value>
const Value* localized(const std::map<std::string, Value>& values, std::string_view language) {
  if (const auto found = values.find(std::string(language)); found != values.end())
    return &found->second;
  std::vector<std::string> keys;
  keys.reserve(values.size());
  for (const auto& [key, value] : values) keys.push_back(key);
  if (const std::optional<std::string> key = bestKey(language, keys)) return &values.at(*key);
  return nullptr;
}

}  // namespace ombrel::RegionLanguage
