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

}  // namespace
}  // namespace ombrel
