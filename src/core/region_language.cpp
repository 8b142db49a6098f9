/*
 * Answers two questions about a language tag: which Battle.net locale it means, and which key of a
 * given set serves it best. The locale path works on plain text: it lower-cases and splits the
 * tag, then matches language, region and script parts against fixed rules. The key path lets ICU
 * parse the tags, because it has to compare scripts that a tag may leave unwritten. Neither path
 * keeps state between calls.
 */
#include "core/region_language.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/unicode.h"

// Last: ICU's headers define macros of their own.
#include <unicode/locid.h>

namespace ombrel::RegionLanguage {

namespace {

// The parts between "-" and "_", empty ones dropped ("en--GB_" has two).
std::vector<std::string> splitTag(const std::string& tag) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // After the last part `start` is one past the size, which ends the loop. An empty tag runs once
  // and adds nothing.
  while (start <= tag.size()) {
    std::size_t end = tag.find_first_of("-_", start);
    if (end == std::string::npos) end = tag.size();
    if (end > start) parts.push_back(tag.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// A tag as ICU reads it: "_" taken as "-", so "zh_Hant_HK" reads as "zh-Hant-HK".
struct Tag {
  std::string language;
  std::string script;
  std::string region;
};

// With `likely` set, ICU fills in what the tag omits: "zh-TW" has no script as written but "hant"
// when expanded. A tag ICU rejects gives nullopt.
std::optional<Tag> parsed(std::string_view text, bool likely) {
  std::string tag(text);
  std::replace(tag.begin(), tag.end(), '_', '-');
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(tag, status);
  if (U_FAILURE(status) || locale.isBogus()) return std::nullopt;
  if (likely) {
    UErrorCode expanded = U_ZERO_ERROR;
    // A copy is expanded, so a failed expansion leaves the tag as written.
    icu::Locale maximal = locale;
    maximal.addLikelySubtags(expanded);
    if (U_SUCCESS(expanded)) locale = maximal;
  }
  return Tag{Unicode::lowercased(locale.getLanguage()), Unicode::lowercased(locale.getScript()),
             Unicode::lowercased(locale.getCountry())};
}

// Two characters of any kind pass, and otherwise just three digits such as "419"; a four-letter
// script such as "hant" is skipped.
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

std::optional<std::string> bestKey(std::string_view language, const std::vector<std::string>& keys) {
  std::vector<std::string> sorted = keys;
  // Sorting makes the result independent of the order in which the caller lists the keys.
  std::sort(sorted.begin(), sorted.end());
  const std::string folded = Unicode::lowercased(language);
  for (const std::string& key : sorted)
    if (Unicode::lowercased(key) == folded) return key;
  const std::optional<Tag> written = parsed(language, false);
  // "base" can be chosen by the case-insensitive match above but is never matched to relatives.
  if (!written || written->language.empty() || written->language == "base") return std::nullopt;
  const std::optional<Tag> maximal = parsed(language, true);
  const std::string script = maximal ? maximal->script : written->script;
  std::vector<std::pair<std::string, Tag>> candidates;
  for (const std::string& key : sorted) {
    // Region and language come from the key as written. The expanded form would give "en" the
    // region "us", and it would no longer count as the key without a region.
    const std::optional<Tag> own = parsed(key, false);
    if (!own || own->language != written->language) continue;
    const std::optional<Tag> ownMaximal = parsed(key, true);
    if ((ownMaximal ? ownMaximal->script : own->script) != script) continue;
    candidates.emplace_back(key, *own);
  }
  if (candidates.empty()) return std::nullopt;
  // For "en-AU", the keys "en" and "en-GB" give "en"; with "en-GB" and "en-US" alone, the first in
  // sorted order, "en-GB", wins.
  if (!written->region.empty())
    for (const auto& [key, tag] : candidates)
      if (tag.region == written->region) return key;
  for (const auto& [key, tag] : candidates)
    if (tag.region.empty()) return key;
  return candidates.front().first;
}

std::optional<std::string> battlenetLocaleForLanguage(std::string_view languageTag) {
  std::vector<std::string> parts = splitTag(Unicode::lowercased(languageTag));
  if (parts.empty()) return std::nullopt;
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

  // A missing region is unequal to "gb", so plain "en" gives "enUS", as does "en-AU".
  if (language == "en") return region == "gb" ? "enGB" : "enUS";
  if (language == "es") return !region || region == "es" ? "esES" : "esMX";
  if (language == "zh") {
    // A written script outranks the region: "zh-HK" is traditional, "zh-Hans-HK" is not.
    bool traditional =
        later("hant") || (!later("hans") && (later("tw") || later("hk") || later("mo")));
    return traditional ? "zhTW" : "zhCN";
  }
  // The region is ignored here, so "pt-PT" also gives "ptBR".
  for (const auto& [code, locale] : kSingleLocale) {
    if (code == language) return std::string(locale);
  }
  return std::nullopt;
}

}  // namespace ombrel::RegionLanguage
