/*
 * Checks the small pieces of wording an interface text is put together from: the app's locale, the
 * gap between sentences, lists of names and counts of games. An absent locale stands for English
 * throughout. Translated words come in as templates, where %@ takes a name and %lld a number.
 */
#include "base/phrase.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace ombrel {
namespace {

// The first preferred language decides alone: en-GB before fr gives nullopt, while fr before en
// gives fr. English, "Base" and an empty list all mean that no translation is in use.
TEST(Phrase, AppLocaleIsNoneForEnglishAndBase) {
  struct Case {
    std::vector<std::string> preferred;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {{}, std::nullopt},       {{"en"}, std::nullopt}, {{"en-GB", "fr"}, std::nullopt},
      {{"Base"}, std::nullopt}, {{"fr", "en"}, "fr"},   {{"zh-Hans"}, "zh-Hans"},
      {{"de"}, "de"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Phrase::appLocale(c.preferred), c.expected)
        << (c.preferred.empty() ? "(none)" : c.preferred.front());
  }
}

// An empty sentence takes its separator with it, so no double gap is left. A sentence of one space
// isn't empty: it is kept, and with the separator after it the result starts with two spaces.
TEST(Phrase, JoinSentencesDropsEmptyOnesAndUsesTheLanguagesSeparator) {
  struct Case {
    std::optional<std::string> locale;
    std::vector<std::string> sentences;
    std::string expected;
  };
  const Case cases[] = {
      {std::nullopt, {"It runs.", "", "Try again."}, "It runs. Try again."},
      {"ja", {"It runs.", "", "Try again."}, "It runs.Try again."},
      {"zh-Hans", {"A。", "B。"}, "A。B。"},
      {"fr", {"A.", "B."}, "A. B."},
      {std::nullopt, {}, ""},
      {std::nullopt, {"", ""}, ""},
      {std::nullopt, {" ", "A."}, "  A."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Phrase::joinSentences(c.sentences, c.locale), c.expected)
        << c.locale.value_or("(none)");
  }
}

TEST(Phrase, FormatLocaleIsTheAppsOrBritishEnglish) {
  EXPECT_EQ(Phrase::formatLocale(std::nullopt), "en_GB");
  EXPECT_EQ(Phrase::formatLocale(std::optional<std::string>("de")), "de");
  EXPECT_EQ(Phrase::formatLocale(Phrase::appLocale({"en-US"})), "en_GB")
      << "an English app writes numbers the British way whatever the region";
}

// The language code in front of "-" or "_" decides, so ja-JP and zh_TW go without a space as ja
// and zh-Hans do. An empty locale is treated as an absent one.
TEST(Phrase, SentenceSeparatorFollowsTheLanguageCode) {
  struct Case {
    std::optional<std::string> locale;
    std::string expected;
  };
  const Case cases[] = {
      {std::nullopt, " "}, {"ja", ""},  {"ja-JP", ""}, {"zh-Hans", ""},
      {"zh_TW", ""},       {"de", " "}, {"ko", " "},   {"", " "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Phrase::sentenceSeparator(c.locale), c.expected) << c.locale.value_or("(none)");
  }
}

// Unlike sentences, empty names are not dropped: two of them still give " and ".
TEST(Phrase, ListsJoinTheLastTwoNamesWithAnd) {
  struct Case {
    std::vector<std::string> names;
    std::string expected;
  };
  const Case cases[] = {
      {{}, ""},
      {{"Steam"}, "Steam"},
      {{"Steam", "GOG"}, "Steam and GOG"},
      {{"Steam", "GOG", "Battle.net"}, "Steam, GOG and Battle.net"},
      {{"a", "b", "c", "d"}, "a, b, c and d"},
      // A name is put in as it is, even when it looks like a placeholder.
      {{"%@", "b"}, "%@ and b"},
      {{"", ""}, " and "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Phrase::list(c.names, Phrase::ListWords{}), c.expected)
        << (c.names.empty() ? "(none)" : c.names.front());
  }
}

TEST(Phrase, ListsUseTheTranslatedWords) {
  // The separator joins the names up to the last but one, and the result fills the first %@:
  // "Steam, GOG" and "EA" give "Steam, GOG und EA".
  const Phrase::ListWords german{", ", "%@ und %@"};
  EXPECT_EQ(Phrase::list({"Steam", "GOG", "EA"}, german), "Steam, GOG und EA");
  const Phrase::ListWords japanese{"、", "%@と%@"};
  EXPECT_EQ(Phrase::list({"A", "B", "C"}, japanese), "A、BとC");
  EXPECT_EQ(Phrase::list({"Steam"}, german), "Steam") << "one name needs no words";
}

// The singular goes with exactly 1, so 0 and -1 take the plural. INT64_MAX shows that the full
// 64-bit count is written out.
TEST(Phrase, GameCountsSayGameOnlyForOne) {
  struct Case {
    std::int64_t count;
    std::string expected;
  };
  const Case cases[] = {
      {1, "1 game"},    {0, "0 games"}, {12, "12 games"},
      {-1, "-1 games"}, {2, "2 games"}, {INT64_MAX, "9223372036854775807 games"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Phrase::gameCount(c.count, Phrase::CountWords{}), c.expected) << c.count;
  }
  EXPECT_EQ(Phrase::gameCount(3, Phrase::CountWords{"1 Spiel", "%lld Spiele"}), "3 Spiele");
}

}  // namespace
}  // namespace ombrel
