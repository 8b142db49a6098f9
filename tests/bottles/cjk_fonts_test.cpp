// Font replacements: the script chosen from the store and the languages, and the registry file
// of each script against its golden file.
#include "bottles/cjk_fonts.h"

#include <gtest/gtest.h>

#include "core/store.h"
#include "registry_golden.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using CJKFonts::Script;

TEST(CJKFonts, ScriptOfALanguage) {
  const std::vector<std::pair<std::string, std::optional<Script>>> cases = {
      {"zh-Hant-TW", Script::traditionalChinese},
      {"zh_TW", Script::traditionalChinese},
      {"zh-HK", Script::traditionalChinese},
      {"zh-MO", Script::traditionalChinese},
      {"zh-Hant", Script::traditionalChinese},
      {"zh-Hans-HK", Script::simplifiedChinese},
      {"zh", Script::simplifiedChinese},
      {"zh-CN", Script::simplifiedChinese},
      {"zh-SG", Script::simplifiedChinese},
      {"ja-JP", Script::japanese},
      {"JA", Script::japanese},
      {"ko-KR", Script::korean},
      {"ko", Script::korean},
      {"en-US", std::nullopt},
      {"", std::nullopt},
      {"--_", std::nullopt},
      {"jav", std::nullopt},
      {"_zh__tw_", Script::traditionalChinese},
  };
  for (const auto& [language, expected] : cases) {
    EXPECT_EQ(CJKFonts::script(language), expected) << language;
  }
}

TEST(CJKFonts, LanguagePartsKeepLetterCase) {
  EXPECT_EQ(CJKFonts::languageParts("zh-Hant_TW"), (std::vector<std::string>{"zh", "Hant", "TW"}));
  EXPECT_EQ(CJKFonts::languageParts("-a--b_"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(CJKFonts::languageParts("").empty());
}

TEST(CJKFonts, ScriptOfABottle) {
  // The mainland-China Battle.net bottle reads simplified Chinese, whatever the player reads.
  EXPECT_EQ(CJKFonts::script(Store::battlenetCN, {"ko-KR"}), Script::simplifiedChinese);
  EXPECT_EQ(CJKFonts::script(Store::battlenet, {"ko-KR"}), Script::korean);
  EXPECT_EQ(CJKFonts::script(std::nullopt, {"en-GB", "de", "zh-TW", "ja"}),
            Script::traditionalChinese);
  EXPECT_EQ(CJKFonts::script(Store::steam, {"en-GB", "fr"}), Script::japanese);
  EXPECT_EQ(CJKFonts::script(std::nullopt, {}), Script::japanese);
}

TEST(CJKFonts, PreferredLanguagesAreTheSystems) {
  testing::ScopedEnv language("LANGUAGE", "en_GB:ko_KR");
  testing::ScopedEnv all("LC_ALL", "ko_KR.UTF-8");
  const std::vector<std::string> languages = CJKFonts::preferredLanguages();
  ASSERT_FALSE(languages.empty());
  EXPECT_EQ(CJKFonts::script(std::nullopt, languages), Script::korean);
}

TEST(CJKFonts, NoScriptGivesAnEmptyFile) {
  EXPECT_TRUE(CJKFonts::registryFile(std::nullopt).isEmpty());
}

TEST(CJKFonts, EveryScriptsFileMatchesItsGoldenFile) {
  const std::vector<std::pair<Script, std::string>> cases = {
      {Script::simplifiedChinese, "fonts-simplified-chinese.reg"},
      {Script::traditionalChinese, "fonts-traditional-chinese.reg"},
      {Script::japanese, "fonts-japanese.reg"},
      {Script::korean, "fonts-korean.reg"},
  };
  for (const auto& [script, golden] : cases) {
    const RegistryFile file = CJKFonts::registryFile(script);
    EXPECT_EQ(file.entries().size(), 59u) << golden;
    for (const auto& entry : file.entries()) EXPECT_EQ(entry.key, CJKFonts::key);
    EXPECT_TRUE(testing::matchesGolden(file, golden));
  }
}

TEST(CJKFonts, KoreanKeepsTheJapaneseListForTheGenericName) {
  const RegistryFile file = CJKFonts::registryFile(Script::korean);
  const auto valueOf = [&](const std::string& name) {
    for (const auto& entry : file.entries()) {
      if (entry.name == name) return entry.value;
    }
    return RegistryFile::Value::deletion();
  };
  EXPECT_EQ(valueOf("Noto Sans CJK JP"),
            RegistryFile::Value::multiString({"Hiragino Sans W3", "Hiragino Sans",
                                              "Hiragino Kaku Gothic ProN W3",
                                              "Hiragino Kaku Gothic ProN"}));
  EXPECT_EQ(valueOf("Noto Sans CJK KR"),
            RegistryFile::Value::multiString({"Apple SD Gothic Neo", "AppleGothic"}));
  // Full-width "ＭＳ" with an ordinary space.
  EXPECT_EQ(valueOf("\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE6\x98\x8E\xE6\x9C\x9D"),
            RegistryFile::Value::multiString({"Hiragino Mincho ProN W3", "Hiragino Mincho ProN"}));
}

TEST(CJKFonts, ScriptRawValues) {
  EXPECT_EQ(rawValue(Script::traditionalChinese), "traditionalChinese");
  EXPECT_EQ(enumFromRaw<Script>("korean"), Script::korean);
  EXPECT_EQ(allCases<Script>().size(), 4u);
}

}  // namespace
}  // namespace ombrel
