/*
 * Pins the exact English wording that RunHistoryCopy builds for recent runs: a title by run count,
 * a row from one frame summary, and a single line that reads out the bars. Each test calls a
 * static function and compares whole strings, so a change of wording has to be made here too.
 */
#include "ui/game/run_history_copy.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

FrameSummary summary(std::int64_t frames, std::optional<double> average,
                     std::optional<double> low = std::nullopt, std::int64_t over100 = 0) {
  FrameSummary made;
  made.frames = frames;
  made.averageFPS = average;
  made.low1FPS = low;
  made.over100 = over100;
  return made;
}

TEST(RunHistoryCopyText, TitleByCount) {
  EXPECT_EQ(RunHistoryCopy::title(1), "Your last run");
  EXPECT_EQ(RunHistoryCopy::title(2), "Your last 2 runs");
  EXPECT_EQ(RunHistoryCopy::title(10), "Your last 10 runs");
}

TEST(RunHistoryCopyText, RowByFrameSummary) {
  // No frame over 100 ms but four over 50 ms: the row then counts those four as hitches instead of
  // saying "no hitches".
  FrameSummary stuttered = summary(900, 40, 12.5, 0);
  stuttered.over50 = 4;
  FrameSummary uncounted = summary(900, 58.2, 31);
  // The helper fills over100 with 0 by default, so it is emptied here. A zero count reads "no
  // hitches", a missing one drops that part of the row.
  uncounted.over100.reset();
  struct Case {
    const char* name;
    std::optional<FrameSummary> frames;
    std::optional<std::string> row;
  };
  // Rates are rounded, halves upwards (59.5 gives 60, 12.5 gives 13), and capped at 99999. Zero
  // frames or a missing average gives no row, even when other numbers are present.
  const Case cases[] = {
      {"measured", summary(900, 58.2, 31, 0), "58 FPS, 1% low 31, no hitches"},
      {"no low", summary(900, 59.5, std::nullopt, 1), "60 FPS, 1 hitch"},
      {"hitches", summary(900, 40, 12.5, 7), "40 FPS, 1% low 13, 7 hitches"},
      {"capped", summary(900, 123456.7, 100000, 2), "99999 FPS, 1% low 99999, 2 hitches"},
      {"frames over 50 ms, none over 100", stuttered, "40 FPS, 1% low 13, 4 hitches"},
      {"no long frames counted", uncounted, "58 FPS, 1% low 31"},
      {"no summary", std::nullopt, std::nullopt},
      {"no frames counted", summary(0, 60, 30, 0), std::nullopt},
      {"no average", summary(900, std::nullopt, 30, 4), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(RunHistoryCopy::row(c.frames), c.row) << c.name;
}

TEST(RunHistoryCopyText, BarsValueSpeaksEachRunOldestFirst) {
  // A missing run keeps its place as "not measured", so positions still match the bars. 58.4
  // rounds to 58 and -3 is raised to 0.
  EXPECT_EQ(RunHistoryCopy::barsValue({58.4, std::nullopt, 123456.0, -3.0}),
            "58, not measured, 99999, 0");
  EXPECT_EQ(RunHistoryCopy::barsValue({}), "");
}

}  // namespace
}  // namespace ombrel
