/*
 * Checks the texts and flags a game page shows for each support level, and the line that says when
 * a game was last tested. Each table row pairs a support value and an optional test record with
 * the whole expected Level, so one changed word or flag fails that row. The tested line is checked
 * both inside a level and alone, with the locale passed as an argument.
 */
#include "compat/game_page_copy.h"

#include <gtest/gtest.h>

#include "base/brand.h"

namespace ombrel {
namespace {

using GamePageCopy::Level;

const std::string N = Brand::name;

TEST(GamePageCopy, LevelsOfTheCatalog) {
  const TuningProfile::Tested tested{"2025-03-03", "1.4", "engine"};
  struct Case {
    GameItem::Support support;
    std::optional<TuningProfile::Tested> tested;
    Level expected;
  };
  // The tuning row has a test record yet expects no tested line, and the Compat row expects the
  // "·" in its label to become a comma in the title.
  const Case cases[] = {
      {Support::tuned,
       std::nullopt,
       {"Tuned", {"Profiled frame by frame, with settings of its own."}, false, false}},
      {Support::tuned,
       tested,
       {"Tuned",
        {"Profiled frame by frame, with settings of its own.",
         "Last tested March 3, 2025 with " + N + " 1.4"},
        false,
        false}},
      {Support::supported,
       tested,
       {"Supported",
        {"Tested on " + N + " and plays well with its standard settings.",
         "Last tested March 3, 2025 with " + N + " 1.4"},
        false,
        false}},
      {Support::tuning,
       tested,
       {"Being tuned",
        {"We’re profiling this game frame by frame now. Its settings may still change, and it "
         "isn’t signed off yet."},
        true,
        false}},
      {Support::preview,
       std::nullopt,
       {"Preview",
        {"Expected to work, but we haven’t signed it off yet. Tell us how it runs."},
        true,
        false}},
      {GameItem::Compat{"Likely to run · DirectX 11", "It looks like a DirectX 11 game.", false},
       std::nullopt,
       {"Likely to run, DirectX 11",
        {"It looks like a DirectX 11 game.", N + " hasn’t tuned this game. Tell us how it runs."},
        true,
        true}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GamePageCopy::level(c.support, c.tested, "en_US"), c.expected) << c.expected.title;
  }
}

TEST(GamePageCopy, TestedLines) {
  using T = TuningProfile::Tested;
  EXPECT_TRUE(GamePageCopy::testedLines(std::nullopt, "en_US").empty());
  // Without a date there is no line at all, even though a version is given.
  EXPECT_TRUE(GamePageCopy::testedLines(T{"", "1.4", ""}, "en_US").empty());
  EXPECT_EQ(GamePageCopy::testedLines(T{"2025-03-03", "", ""}, "en_US"),
            std::vector<std::string>{"Last tested March 3, 2025"});
  // The locale changes the date alone; the words before it stay English.
  EXPECT_EQ(GamePageCopy::testedLines(T{"2025-03-03", "", ""}, "fr"),
            std::vector<std::string>{"Last tested 3 mars 2025"});
  // A date that isn't year-month-day is shown as it was written.
  EXPECT_EQ(GamePageCopy::testedLines(T{"March 2025", "2.0", ""}, "en_US"),
            std::vector<std::string>{"Last tested March 2025 with " + N + " 2.0"});
}

}  // namespace
}  // namespace ombrel
