#include "core/region_language.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/unicode.h"

namespace ombrel::RegionLanguage {

namespace {

std::vector<std::string> splitTag(const std::string& tag) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t end = tag.find_first_of("-_", start);
    parts.push_back(tag.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

bool isRegion(const std::string& part) {
  std::u32string chars = Unicode::scalars(part);
  if (chars.size() == 2) return true;
  return chars.size() == 3 &&
         std::all_of(chars.begin(), chars.end(), [](char32_t c) { return c >= U'0' && c <= U'9'; });
}

// Languages whose Battle.net locale does not depend on the region.
constexpr auto kSingleLocale = std::to_array<std::pair<std::string_view, std::string_view>>({
    {"de", "deDE"},
    {"fr", "frFR"},
    {"it", "itIT"},
    {"ja", "jaJP"},
    {"ko", "koKR"},
    {"pl", "plPL"},
    {"pt", "ptBR"},
    {"ru", "ruRU"},
    {"th", "thTH"},
});

}  // namespace

std::string battlenetLocale(const std::vector<std::string>& languageTags) {
  for (const std::string& tag : languageTags) {
    if (std::optional<std::string> locale = battlenetLocaleForLanguage(tag)) return *locale;
  }
  return "enUS";
}

std::optional<std::string> battlenetLocaleForLanguage(std::string_view languageTag) {
  std::vector<std::string> parts = splitTag(Unicode::lowercased(languageTag));
  const std::string& language = parts.front();
  auto later = [&parts](std::string_view part) {
    return std::find(parts.begin() + 1, parts.end(), part) != parts.end();
  };
  std::optional<std::string> region;
  for (auto it = parts.begin() + 1; it != parts.end(); ++it) {
    if (isRegion(*it)) {
      region = *it;
      break;
    }
  }

  if (language == "en") return region == "gb" ? "enGB" : "enUS";
  if (language == "es") return !region || region == "es" ? "esES" : "esMX";
  if (language == "zh") {
    bool traditional =
        later("hant") || (!later("hans") && (later("tw") || later("hk") || later("mo")));
    return traditional ? "zhTW" : "zhCN";
  }
  for (const auto& [code, locale] : kSingleLocale) {
    if (code == language) return std::string(locale);
  }
  return std::nullopt;
}

}  // namespace ombrel::RegionLanguage
