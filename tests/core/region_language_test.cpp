#include "core/region_language.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

TEST(RegionLanguage, LocaleOfOneLanguageTag) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"en", "enUS"},
      {"en-US", "enUS"},
      {"en-GB", "enGB"},
      {"en_GB", "enGB"},
      {"EN-gb", "enGB"},
      {"en-AU", "enUS"},
      {"en-Latn-GB", "enGB"},  // the region is the first two-letter part after the language
      {"en-gbx", "enUS"},      // three letters are no region
      {"es", "esES"},
      {"es-ES", "esES"},
      {"es-MX", "esMX"},
      {"es-419", "esMX"},  // three digits are a region
      {"es-AR", "esMX"},
      {"es-12a", "esES"},  // three characters, not all digits: no region
      {"de", "deDE"},
      {"de-AT", "deDE"},
      {"fr-CA", "frFR"},
      {"it", "itIT"},
      {"ja-JP", "jaJP"},
      {"ko", "koKR"},
      {"pl", "plPL"},
      {"pt-PT", "ptBR"},
      {"pt-BR", "ptBR"},
      {"ru", "ruRU"},
      {"th", "thTH"},
      {"zh", "zhCN"},
      {"zh-CN", "zhCN"},
      {"zh-Hans", "zhCN"},
      {"zh-Hant", "zhTW"},
      {"zh-TW", "zhTW"},
      {"zh-HK", "zhTW"},
      {"zh-MO", "zhTW"},
      {"zh-Hans-HK", "zhCN"},  // simplified script wins over a traditional region
      {"zh-Hant-CN", "zhTW"},
      {"zh_Hant_HK", "zhTW"},
      {"nl-NL", std::nullopt},
      {"sv", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"english", std::nullopt},
      {"en--GB", "enGB"},  // empty parts are dropped, leading ones too
      {"_zh__TW", "zhTW"},
  };
  for (const auto& [tag, locale] : cases) {
    EXPECT_EQ(RegionLanguage::battlenetLocaleForLanguage(tag), locale) << tag;
  }
}

TEST(RegionLanguage, FirstLanguageWithALocaleWins) {
  EXPECT_EQ(RegionLanguage::battlenetLocale({}), "enUS");
  EXPECT_EQ(RegionLanguage::battlenetLocale({"nl-NL", "sv-SE"}), "enUS");
  EXPECT_EQ(RegionLanguage::battlenetLocale({"nl-NL", "de-CH", "fr-FR"}), "deDE");
  EXPECT_EQ(RegionLanguage::battlenetLocale({"en-GB", "de"}), "enGB");
}

TEST(RegionLanguage, BestKeyMatchesScriptThenRegion) {
  const std::vector<std::string> keys{"zh-Hant", "en-GB", "zh-Hans", "en"};
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"en-AU", "en"},       // no key of the region: the one without a region
      {"en-gb", "en-GB"},    // equal but for case
      {"en_GB", "en-GB"},    // the region
      {"en", "en"},
      {"zh-TW", "zh-Hant"},  // likely script Hant
      {"zh-HK", "zh-Hant"},
      {"zh", "zh-Hans"},     // likely script Hans
      {"zh-Hans-SG", "zh-Hans"},
      {"fr", std::nullopt},
      {"base", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [language, key] : cases)
    EXPECT_EQ(RegionLanguage::bestKey(language, keys), key) << language;
  // Only regional keys: the first in text order, once no region matches.
  EXPECT_EQ(RegionLanguage::bestKey("pt", {"pt-PT", "pt-BR"}), "pt-BR");
  EXPECT_EQ(RegionLanguage::bestKey("pt-PT", {"pt-PT", "pt-BR"}), "pt-PT");
  // Serbian in Latin letters is no match for a Cyrillic text.
  EXPECT_EQ(RegionLanguage::bestKey("sr-Latn", {"sr"}), std::nullopt);
}

TEST(RegionLanguage, LocalizedPrefersTheLanguagesOwnKey) {
  const std::map<std::string, std::string> texts{{"en", "Hello"}, {"en-AU", "G'day"},
                                                 {"en-GB", "Hiya"}};
  ASSERT_NE(RegionLanguage::localized(texts, "en-AU"), nullptr);
  EXPECT_EQ(*RegionLanguage::localized(texts, "en-AU"), "G'day");
  EXPECT_EQ(*RegionLanguage::localized(texts, "en-NZ"), "Hello");
  EXPECT_EQ(RegionLanguage::localized(texts, "de"), nullptr);
}

}  // namespace
}  // namespace ombrel
