/*
 * Checks how the user's preferred languages are worked out from the locale variables and turned
 * into language tags. The table of cases feeds EnvironmentLanguages through a lookup function, so
 * those cases never touch the real environment. The conversion of a single locale name is tested
 * by itself, and the last test goes through the process environment, where variables that take
 * precedence have to be cleared first.
 */
#include "platform/languages.h"

#include <gtest/gtest.h>

#include <map>

#include "support/test_support.h"

namespace ombrel {
namespace {

// One set of variables and the tags expected from it, in order of preference. A variable left out
// of the map is unset, which differs from one set to an empty string.
struct LanguagesCase {
  std::map<std::string, std::string> environment;
  std::vector<std::string> expected;
};
// A case shows as its variables in test output, not as raw bytes.
[[maybe_unused]] void PrintTo(const LanguagesCase& c, std::ostream* out) {
  *out << "{";
  for (const auto& [name, value] : c.environment) *out << " " << name << "=\"" << value << "\"";
  *out << " }";
}

class EnvironmentLanguagesTest : public ::testing::TestWithParam<LanguagesCase> {};

TEST_P(EnvironmentLanguagesTest, ReadsTheGettextVariables) {
  const auto& env = GetParam().environment;
  // The lookup holds a reference to the parameter's map, which outlives the languages object.
  EnvironmentLanguages languages([&env](const std::string& name) -> std::optional<std::string> {
    auto found = env.find(name);
    if (found == env.end()) return std::nullopt;
    return found->second;
  });
  EXPECT_EQ(languages.languages(), GetParam().expected);
}

// For "de::fr:" with LANG de.UTF-8, the empty entries are skipped, and the locale's de is already
// listed, so the result is de, fr. A C inside LANGUAGE is skipped without ending the list, and fr
// and fr-FR count as different languages.
INSTANTIATE_TEST_SUITE_P(
    Cases, EnvironmentLanguagesTest,
    ::testing::Values(
        LanguagesCase{{}, {}}, LanguagesCase{{{"LANG", "en_GB.UTF-8"}}, {"en-GB"}},
        LanguagesCase{{{"LANG", "de_DE@euro"}}, {"de-DE"}},
        LanguagesCase{{{"LANG", "sr_RS.UTF-8@latin"}}, {"sr-RS"}},
        LanguagesCase{{{"LANG", "fr"}}, {"fr"}}, LanguagesCase{{{"LANG", "C"}}, {}},
        LanguagesCase{{{"LANG", "POSIX"}}, {}}, LanguagesCase{{{"LANG", "C.UTF-8"}}, {}},
        // The locale in force: LC_ALL over LC_MESSAGES over LANG, empty values skipped.
        LanguagesCase{{{"LC_ALL", "it_IT.UTF-8"}, {"LC_MESSAGES", "ja_JP"}, {"LANG", "ko_KR"}},
                      {"it-IT"}},
        LanguagesCase{{{"LC_ALL", ""}, {"LC_MESSAGES", "ja_JP"}, {"LANG", "ko_KR"}}, {"ja-JP"}},
        LanguagesCase{{{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "ko_KR"}}, {"ko-KR"}},
        // LANGUAGE comes first, in its order, then the locale; repeats appear once.
        LanguagesCase{{{"LANGUAGE", "pt_BR:es:en_GB"}, {"LANG", "en_US.UTF-8"}},
                      {"pt-BR", "es", "en-GB", "en-US"}},
        LanguagesCase{{{"LANGUAGE", "de::fr:"}, {"LANG", "de.UTF-8"}}, {"de", "fr"}},
        LanguagesCase{{{"LANGUAGE", "zh_TW"}}, {"zh-TW"}},
        LanguagesCase{{{"LANGUAGE", "C:fr"}, {"LANG", "fr_FR"}}, {"fr", "fr-FR"}},
        // An explicit C locale switches LANGUAGE off, as gettext does.
        LanguagesCase{{{"LANGUAGE", "fr:de"}, {"LC_ALL", "C.UTF-8"}}, {}},
        LanguagesCase{{{"LANGUAGE", "fr:de"}, {"LANG", "POSIX"}}, {}}));

// The codeset after the dot and the modifier after the at sign are cut off, then underscores
// become hyphens. A name with nothing left before them, such as ".UTF-8", gives no tag, as C and
// POSIX do.
TEST(LanguageTag, FromLocaleNames) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"en_US.UTF-8", "en-US"}, {"zh_Hant_TW", "zh-Hant-TW"}, {"es_419", "es-419"},
      {"C", std::nullopt},      {"POSIX", std::nullopt},      {"C.UTF-8", std::nullopt},
      {"", std::nullopt},       {".UTF-8", std::nullopt},     {"@euro", std::nullopt},
      {"nb_NO", "nb-NO"}};
  for (const auto& [name, tag] : cases) EXPECT_EQ(languageTagFromLocaleName(name), tag) << name;
}

TEST(PreferredLanguages, SystemReadsTheProcessEnvironmentOnEachCall) {
  // Any of these three would come before LANG, so a value from the machine running the test would
  // change the result.
  testing::ScopedEnv language("LANGUAGE", std::nullopt);
  testing::ScopedEnv all("LC_ALL", std::nullopt);
  testing::ScopedEnv messages("LC_MESSAGES", std::nullopt);
  {
    testing::ScopedEnv lang("LANG", "ja_JP.UTF-8");
    EXPECT_EQ(PreferredLanguages::system().languages(), std::vector<std::string>{"ja-JP"});
  }
  // A second value in the same process shows that the first answer wasn't kept.
  testing::ScopedEnv lang("LANG", "pl_PL.UTF-8");
  EXPECT_EQ(PreferredLanguages::system().languages(), std::vector<std::string>{"pl-PL"});
}

}  // namespace
}  // namespace ombrel
