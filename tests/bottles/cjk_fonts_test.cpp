// Font replacements: the script chosen from the store and the languages, and the registry file
// of each script against its golden file.
#include "bottles/cjk_fonts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "base/shell.h"
#include "core/store.h"
#include "registry_golden.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using CJKFonts::Script;

// A script part outranks the region: zh-HK is traditional, yet zh-Hans-HK is simplified, and a
// bare "zh" is simplified too. Letter case and empty parts don't matter, so "_zh__tw_" reads as zh
// and tw. The language has to match as a whole part, which is why "jav" is not Japanese.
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

// Splitting leaves "Hant" and "TW" as written, so the disregard for case that lets "JA" through
// belongs to script and not to languageParts.
TEST(CJKFonts, LanguagePartsKeepLetterCase) {
  EXPECT_EQ(CJKFonts::languageParts("zh-Hant_TW"), (std::vector<std::string>{"zh", "Hant", "TW"}));
  EXPECT_EQ(CJKFonts::languageParts("-a--b_"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(CJKFonts::languageParts("").empty());
}

TEST(CJKFonts, ScriptOfABottle) {
  // The mainland-China Battle.net bottle reads simplified Chinese, whatever the player reads.
  EXPECT_EQ(CJKFonts::script(Store::battlenetCN, {"ko-KR"}), Script::simplifiedChinese);
  // The same player's language decides here, so the override above is tied to the one store and
  // not to Battle.net as such.
  EXPECT_EQ(CJKFonts::script(Store::battlenet, {"ko-KR"}), Script::korean);
  // The first language that has a script decides: en-GB and de have none, zh-TW gives traditional
  // Chinese, and ja no longer matters.
  EXPECT_EQ(CJKFonts::script(std::nullopt, {"en-GB", "de", "zh-TW", "ja"}),
            Script::traditionalChinese);
  // Japanese is the fallback when no language has a script, and for an empty list as well.
  EXPECT_EQ(CJKFonts::script(Store::steam, {"en-GB", "fr"}), Script::japanese);
  EXPECT_EQ(CJKFonts::script(std::nullopt, {}), Script::japanese);
}

// Both variables lead to Korean: in the LANGUAGE list en_GB has no script and ko_KR comes next,
// and LC_ALL names ko_KR directly. The machine's own locale must not show through.
TEST(CJKFonts, PreferredLanguagesAreTheSystems) {
  testing::ScopedEnv language("LANGUAGE", "en_GB:ko_KR");
  testing::ScopedEnv all("LC_ALL", "ko_KR.UTF-8");
  const std::vector<std::string> languages = CJKFonts::preferredLanguages();
  ASSERT_FALSE(languages.empty());
  EXPECT_EQ(CJKFonts::script(std::nullopt, languages), Script::korean);
}

// No script means no replacements. The Japanese fallback applies when a script is chosen for a
// bottle, not when the file is built.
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
    // The scripts' files are equally long, so an entry added to or dropped from just one of them
    // shows up here. A new replacement has to change this number and all four golden files.
    EXPECT_EQ(file.entries().size(), 59u) << golden;
    for (const auto& entry : file.entries()) EXPECT_EQ(entry.key, CJKFonts::key);
    EXPECT_TRUE(testing::matchesGolden(file, golden));
  }
}

TEST(CJKFonts, KoreanKeepsTheJapaneseListForTheGenericName) {
  const RegistryFile file = CJKFonts::registryFile(Script::korean);
  // Returns the first entry of that name. A missing name yields a deletion, which equals none of
  // the lists expected below, so it fails the comparison.
  const auto valueOf = [&](const std::string& name) {
    for (const auto& entry : file.entries()) {
      if (entry.name == name) return entry.value;
    }
    return RegistryFile::Value::deletion();
  };
  // The generic name still leads to the JP family first in the Korean file, while the KR name
  // leads to its own family.
  EXPECT_EQ(valueOf("Noto Sans CJK JP"),
            RegistryFile::Value::multiString({"Noto Sans CJK JP", "WenQuanYi Zen Hei"}));
  EXPECT_EQ(valueOf("Noto Sans CJK KR"),
            RegistryFile::Value::multiString({"Noto Sans CJK KR", "WenQuanYi Zen Hei"}));
  // Full-width "ＭＳ" with an ordinary space.
  EXPECT_EQ(valueOf("\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE6\x98\x8E\xE6\x9C\x9D"),
            RegistryFile::Value::multiString(
                {"Noto Serif CJK JP", "Noto Sans CJK JP", "WenQuanYi Zen Hei"}));
}

// Each replacement list names families that a Debian package the install script installs puts
// on the machine, and that fontconfig, through which Wine finds fonts, lists for the group's
// language once that package is there.
TEST(CJKFonts, TheNamedFamiliesAreDebiansAndFontconfigFindsThem) {
  struct Package {
    std::string familyPrefix, package;
  };
  // The Noto prefixes end in a space so that the language suffix can follow: "Noto Sans CJK JP"
  // and "Noto Sans CJK KR" both come from fonts-noto-cjk.
  const Package packages[] = {{"Noto Sans CJK ", "fonts-noto-cjk"},
                              {"Noto Serif CJK ", "fonts-noto-cjk"},
                              {"WenQuanYi Zen Hei", "fonts-wqy-zenhei"}};
  // One Windows name of each group, with the language its replacements must write.
  const std::pair<std::string, std::string> groups[] = {
      {"Microsoft YaHei", "zh-cn"}, {"SimSun", "zh-cn"}, {"KaiTi", "zh-cn"},
      {"PMingLiU", "zh-tw"},        {"MS Gothic", "ja"}, {"MS Mincho", "ja"},
      {"Malgun Gothic", "ko"},      {"Batang", "ko"},
  };
  // The language that the entry "Noto Sans CJK JP" must write depends on the script. Korean has
  // "ja" here because its file keeps the Japanese list for that name.
  const std::pair<Script, std::string> generic[] = {{Script::simplifiedChinese, "zh-cn"},
                                                    {Script::traditionalChinese, "zh-tw"},
                                                    {Script::japanese, "ja"},
                                                    {Script::korean, "ja"}};
  // Words are split at white space alone, so a package counts only if its name stands by itself in
  // the script; quotes or a comma attached to it would break the match.
  std::set<std::string> installWords;
  std::istringstream installScript(testing::readFile(testing::sourceDir() / "tools/install-deps"));
  for (std::string word; installScript >> word;) installWords.insert(word);
  ASSERT_FALSE(installWords.empty());
  const auto packageOf = [&](const std::string& family) -> std::optional<std::string> {
    for (const Package& known : packages)
      if (family.starts_with(known.familyPrefix)) return known.package;
    return std::nullopt;
  };
  // dpkg can still know a package that was removed, so an answer is not enough and the status text
  // has to say installed. A query that throws or gives no output counts as not installed.
  const auto installed = [](const std::string& package) {
    std::optional<std::string> status;
    try {
      status = Shell::output("/usr/bin/dpkg-query", {"-W", "-f=${Status}", package});
    } catch (const std::exception&) {
      return false;
    }
    return status && status->find("install ok installed") != std::string::npos;
  };
  // fc-list filters by family and language and prints family names. Each name is compared whole,
  // so a font whose name merely begins the same doesn't count.
  const auto listed = [](const std::string& family, const std::string& language) {
    const auto out =
        Shell::output("/usr/bin/fc-list", {":family=" + family + ":lang=" + language, "family"});
    // A line names a font's families, comma-separated.
    std::istringstream lines(out.value_or(""));
    for (std::string line; std::getline(lines, line);) {
      std::istringstream names(line);
      for (std::string name; std::getline(names, name, ',');)
        if (name == family) return true;
    }
    return false;
  };
  const bool fontconfig = std::filesystem::exists("/usr/bin/fc-list");

  std::vector<std::pair<std::string, std::string>> named;  // family, language
  for (const auto& [script, language] : generic) {
    const RegistryFile file = CJKFonts::registryFile(script);
    for (const auto& entry : file.entries()) {
      // Stays empty for a name outside the tables above. Its families are still held against the
      // install script, but fontconfig is not asked about them.
      std::optional<std::string> wanted;
      if (entry.name == "Noto Sans CJK JP") wanted = language;
      for (const auto& [windowsName, groupLanguage] : groups)
        if (entry.name == windowsName) wanted = groupLanguage;
      // get_if gives null for a value of another kind, and the assertion ends the test before the
      // pointer is used.
      const auto* families = std::get_if<RegistryFile::Value::MultiString>(&entry.value.payload);
      ASSERT_NE(families, nullptr) << entry.name;
      ASSERT_FALSE(families->items.empty()) << entry.name;
      for (const std::string& family : families->items) {
        const std::optional<std::string> package = packageOf(family);
        ASSERT_TRUE(package) << entry.name << " names " << family << ", which no Debian package "
                             << "the install script installs carries";
        EXPECT_TRUE(installWords.contains(*package)) << *package;
        if (wanted) named.emplace_back(family, *wanted);
      }
    }
  }
  ASSERT_FALSE(named.empty());
  // The skip comes this late so that the checks against the install script have already run on a
  // machine without fontconfig.
  if (!fontconfig) GTEST_SKIP() << "fontconfig's fc-list is not installed.";
  std::size_t checked = 0;
  for (const auto& [family, language] : named) {
    // packageOf can be dereferenced here because a family enters named only after its package was
    // asserted. With just one of the two packages installed, that one's families are still
    // checked.
    if (!installed(*packageOf(family))) continue;
    EXPECT_TRUE(listed(family, language)) << family << " for " << language;
    ++checked;
  }
  // With nothing checked the test would pass without having asked fontconfig anything, so it
  // reports a skip.
  if (checked == 0)
    GTEST_SKIP() << "Neither fonts-noto-cjk nor fonts-wqy-zenhei is installed; "
                    "tools/install-deps installs them.";
}

// The spelled names must stay as they are for enumFromRaw to find them. A fifth script would also
// need a golden file and a row in the tables above.
TEST(CJKFonts, ScriptRawValues) {
  EXPECT_EQ(rawValue(Script::traditionalChinese), "traditionalChinese");
  EXPECT_EQ(enumFromRaw<Script>("korean"), Script::korean);
  EXPECT_EQ(allCases<Script>().size(), 4u);
}

}  // namespace
}  // namespace ombrel
