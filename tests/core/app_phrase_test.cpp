/*
 * Checks how percentages, lists, counts and joined sentences are worded in the app's language. The
 * tests put fixed languages or a small string table into shared holders and keep what override
 * returns in a local variable, so the replacement belongs to that test or loop round alone.
 */
#include "core/app_phrase.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/app_language.h"
#include "core/localizer.h"
#include "support/string_table.h"

namespace ombrel {
namespace {

// Callers keep the result in a named variable for as long as the languages should count.
auto speaking(std::vector<std::string> languages) {
  return AppLocalizations::sharedHolder().override(
      std::make_shared<const FixedAppLocalizations>(std::move(languages)));
}

TEST(AppPhrase, EnglishAppsWriteBritishNumbers) {
  struct Case {
    std::vector<std::string> languages;
    std::optional<std::string> appLocale;
    std::string formatLocale;
    std::string percent;
  };
  // An empty list, "en-US" and "Base" all give no app locale and fall back to en_GB for numbers.
  // With {"de", "en"} the first language counts. 0.456 is 45.6 percent and rounds to 46; German
  // puts a no-break space before the sign.
  const Case cases[] = {
      {{}, std::nullopt, "en_GB", "46%"},
      {{"en-US"}, std::nullopt, "en_GB", "46%"},
      {{"Base"}, std::nullopt, "en_GB", "46%"},
      {{"de", "en"}, "de", "de", "46\u00A0%"},
      {{"ja"}, "ja", "ja", "46%"},
  };
  for (const Case& c : cases) {
    const auto language = speaking(c.languages);
    const std::string first = c.languages.empty() ? "(none)" : c.languages.front();
    EXPECT_EQ(Phrase::appLocale(), c.appLocale) << first;
    EXPECT_EQ(Phrase::formatLocale(), c.formatLocale) << first;
    EXPECT_EQ(Percent::text(0.456), c.percent) << first;
    EXPECT_EQ(Percent::optionalText(0.456), c.percent) << first;
    EXPECT_EQ(Percent::optionalText(std::nullopt), std::nullopt) << first;
  }
}

TEST(AppPhrase, JapaneseJoinsSentencesWithoutSpacesButKeepsItsListWords) {
  const auto language = speaking({"ja"});
  const auto table = Localizer::sharedHolder().override(std::make_shared<const testing::StringTable>(
      std::map<std::string, std::string>{{", ", "、"}, {"%@ and %@", "%@と%@"}}));
  // The empty sentence is dropped before joining, so it leaves no trace in either language.
  EXPECT_EQ(Phrase::joinSentences({"It runs.", "", "Try again."}), "It runs.Try again.");
  // The table is keyed by the English wording. "Steam、GOG" fills the first place of the pattern
  // and "EA" the second.
  EXPECT_EQ(Phrase::list({"Steam", "GOG", "EA"}), "Steam、GOGとEA");
}

TEST(AppPhrase, EnglishListsAndCounts) {
  const auto language = speaking({"en"});
  EXPECT_EQ(Phrase::joinSentences({"It runs.", "", "Try again."}), "It runs. Try again.");
  EXPECT_EQ(Phrase::list({"Steam", "GOG", "Battle.net"}), "Steam, GOG and Battle.net");
  EXPECT_EQ(Phrase::list({"Steam", "GOG"}), "Steam and GOG");
  EXPECT_EQ(Phrase::list({"Steam"}), "Steam");
  EXPECT_EQ(Phrase::list({}), "");
  EXPECT_EQ(Phrase::gameCount(1), "1 game");
  // Only 1 takes the singular; 0 counts as plural.
  EXPECT_EQ(Phrase::gameCount(0), "0 games");
  EXPECT_EQ(Phrase::gameCount(12), "12 games");
}

TEST(AppPhrase, CountsUseTheTranslatedForms) {
  // The singular is looked up as the whole text "1 game", with its number in it, while other
  // counts look up the pattern "%lld games" and fill in the number.
  const auto table = Localizer::sharedHolder().override(std::make_shared<const testing::StringTable>(
      std::map<std::string, std::string>{{"1 game", "1 Spiel"}, {"%lld games", "%lld Spiele"}}));
  EXPECT_EQ(Phrase::gameCount(1), "1 Spiel");
  EXPECT_EQ(Phrase::gameCount(7), "7 Spiele");
}

}  // namespace
}  // namespace ombrel
