#include "base/phrase.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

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

}  // namespace
}  // namespace ombrel
