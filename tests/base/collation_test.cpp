/*
 * Checks the order TitleCollator gives to game titles, both through compare() and through sort
 * keys. Letter case does not count, accents do, and digits are read either as text or as whole
 * numbers, as chosen at construction.
 */
#include "base/collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ombrel {
namespace {

TEST(TitleCollator, IgnoresCaseAndPutsExtensionsAfter) {
  TitleCollator collator;
  EXPECT_EQ(collator.compare("portal", "Portal"), 0);
  EXPECT_LT(collator.compare("diablo IV", "World of Warcraft"), 0);
  EXPECT_LT(collator.compare("Portal", "Portal 2"), 0);
  EXPECT_NE(collator.compare("Resume", "Résumé"), 0) << "accents still count";

  // Plain byte order would put the capitals before "apex" and "Ärger" after all the others, since
  // its first byte is 0xC3.
  std::vector<std::string> titles = {"world of warcraft", "Diablo IV", "apex", "Zork", "Ärger"};
  std::stable_sort(titles.begin(), titles.end(),
                   [&](const auto& a, const auto& b) { return collator.less(a, b); });
  EXPECT_EQ(titles,
            (std::vector<std::string>{"apex", "Ärger", "Diablo IV", "world of warcraft", "Zork"}));
}

TEST(TitleCollator, ComparesDigitsAsNumbersWhenAsked) {
  const TitleCollator numbers(TitleCollator::Digits::asNumbers);
  EXPECT_LT(numbers.compare("Game 2", "game 10"), 0);
  EXPECT_EQ(numbers.compare("GAME 7", "game 7"), 0) << "case still does not count";
  // Read as numbers, 9 is below 10, although the character "9" sorts after "1".
  EXPECT_LT(numbers.compare("Game 9", "Game 10b"), 0);
  const TitleCollator text;
  EXPECT_GT(text.compare("Game 2", "Game 10"), 0) << "digit by digit by default";
}

// Sorting by keys gives the order compare() gives, for each way of reading digits.
TEST(TitleCollator, SortKeysOrderAsCompareDoes) {
  // Empty text, a lone space, bytes that are not valid UTF-8 and a long title are included, since
  // a key may go wrong where a direct comparison does not.
  const std::vector<std::string> titles = {
      "Portal", "portal", "Portal 2", "Résumé", "Resume", "resume", "Ärger", "Zork", "apex",
      "Game 2", "game 10", "Game 9", "Game 10b", "GAME 7", "game 7", "", " ", "日本語", "\xff\xfe",
      "A long title with many words in it that goes on past thirty-two letters", "Ωmega", "ø"};
  for (const auto digits : {TitleCollator::Digits::asText, TitleCollator::Digits::asNumbers}) {
    const TitleCollator collator(digits);
    for (const std::string& a : titles) {
      for (const std::string& b : titles) {
        const int byCompare = collator.compare(a, b);
        const int byKeys = collator.sortKey(a).compare(collator.sortKey(b));
        // Only the signs are compared, as the two results may differ in size. Each pair comes up
        // in both directions, and each title also meets itself.
        EXPECT_EQ(byCompare < 0, byKeys < 0) << a << " / " << b;
        EXPECT_EQ(byCompare == 0, byKeys == 0) << a << " / " << b;
      }
    }
  }
}

}  // namespace
}  // namespace ombrel
