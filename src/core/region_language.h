// The Battle.net client's language setting, worked out from the user's language tags.
#pragma once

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

}  // namespace ombrel::RegionLanguage
