/*
 * Checks the words about a game's last run: the frame rate figures with their hitches, the
 * sentence saying when and how long it was played, and the multi-line details text. Runs are built
 * backwards from a fixed end time, and both the current time and the time zone are passed in, so
 * the results don't depend on the machine's clock. The last test swaps the localiser's table to
 * show that the words are looked up. That table is shared, so each override has to end before
 * other texts are expected in English.
 */
#include "ui/game/last_run_copy.h"

#include <gtest/gtest.h>

#include "base/brand.h"
#include "support/string_table.h"

namespace ombrel {
namespace {

const std::string N = Brand::name;

// over50 is left at its default, so hitches in tests that use this alone come from over100. Those
// default to 0, which reads "no hitches" and not silence.
FrameSummary summary(std::int64_t frames, std::optional<double> average,
                     std::optional<double> low = std::nullopt, std::int64_t over100 = 0) {
  FrameSummary made;
  made.frames = frames;
  made.averageFPS = average;
  made.low1FPS = low;
  made.over100 = over100;
  return made;
}

// 2025-03-03 12:00 UTC.
const Date noon = Date::fromUnixSeconds(1741003200);

// The run ends at noon and starts the given seconds earlier. Noon keeps the short runs used here
// well inside one calendar day, so "today" and the date can't shift by accident.
LastRun run(double seconds, std::optional<FrameSummary> frames = std::nullopt,
            std::optional<std::string> engine = std::nullopt) {
  return LastRun{noon.adding(-seconds), noon, std::move(frames), std::move(engine)};
}

// Averages are rounded, so 59.5 gives 60, and held between 0 and 99999. No frames or no average
// means no text, even if other figures exist, while a missing 1% low drops just its own part.
TEST(LastRunCopyNumbers, ByFrameSummary) {
  struct Case {
    const char* name;
    FrameSummary summary;
    std::optional<std::string> average;
    std::optional<std::string> numbers;
  };
  const Case cases[] = {
      {"full", summary(900, 62, 41, 3), "62 FPS on average", "62 FPS on average, 1% low 41, 3 hitches."},
      {"one hitch", summary(900, 59.5, std::nullopt, 1), "60 FPS on average", "60 FPS on average, 1 hitch."},
      {"no hitches", summary(900, 30, 20, 0), "30 FPS on average", "30 FPS on average, 1% low 20, no hitches."},
      {"huge", summary(900, 123456.7), "99999 FPS on average", "99999 FPS on average, no hitches."},
      {"negative", summary(900, -3), "0 FPS on average", "0 FPS on average, no hitches."},
      {"no frames", summary(0, 60, 40, 2), std::nullopt, std::nullopt},
      {"no average", summary(900, std::nullopt, 40, 2), std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LastRunCopy::average(c.summary), c.average) << c.name;
    EXPECT_EQ(LastRunCopy::numbers(c.summary), c.numbers) << c.name;
  }
  EXPECT_TRUE(LastRunCopy::details(summary(0, 60, 40, 2)).empty());
  FrameSummary uncounted = summary(900, 62, 41);
  // An unset count means the hitches weren't measured, so nothing is said. That differs from a
  // measured 0, which says "no hitches".
  uncounted.over100.reset();
  EXPECT_EQ(LastRunCopy::numbers(uncounted), "62 FPS on average, 1% low 41.");
  EXPECT_EQ(LastRunCopy::hitches(2), "2 hitches");
}

// The card's hitches are the frames over 50 ms that the performance summary rates per minute
// ("Stutters over 50 ms"), so a run with frames between 50 and 100 ms has hitches on both.
TEST(LastRunCopyNumbers, HitchesAreTheStuttersThePerformanceSummaryCounts) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> over50, over100;
    std::string details;
  };
  // The expected number is the larger of both counts. Frames over 100 ms are also over 50 ms, so 7
  // and 2 give 7 hitches and adding them would count two frames twice. With 0 and 2 the result is
  // 2, and with both unset the part is left out.
  const Case cases[] = {
      {"frames between 50 and 100 ms", 5, 0, "1% low 40, 5 hitches."},
      {"some of them over 100 ms", 7, 2, "1% low 40, 7 hitches."},
      {"a summary that counted only those over 100 ms", 0, 2, "1% low 40, 2 hitches."},
      {"none", 0, 0, "1% low 40, no hitches."},
      {"a summary that counted no long frames says nothing of hitches", std::nullopt,
       std::nullopt, "1% low 40."},
      {"one that counted only the 50 ms ones", 4, std::nullopt, "1% low 40, 4 hitches."},
  };
  for (const Case& c : cases) {
    FrameSummary made = summary(36'000, 60, 40);
    made.over50 = c.over50;
    made.over100 = c.over100;
    EXPECT_EQ(LastRunCopy::sentence(LastRunCopy::details(made)), c.details) << c.name;
  }
}

// The day is that of the run compared with the given current time, so a full day later it reads
// yesterday. The wording changes at 60 seconds.
TEST(LastRunCopyPlayed, UnderAMinuteAndLonger) {
  EXPECT_EQ(LastRunCopy::played(run(45), noon.adding(60), "UTC"), "Played today for under a minute.");
  EXPECT_EQ(LastRunCopy::played(run(59), noon, "UTC"), "Played today for under a minute.");
  EXPECT_EQ(LastRunCopy::played(run(60), noon.adding(86400), "UTC"), "Played yesterday for 1 min.");
  LastRun backwards = run(0);
  // The start now lies 300 s after the end, as a clock set back could cause. The negative length
  // must read as under a minute.
  backwards.started = noon.adding(300);
  EXPECT_EQ(LastRunCopy::played(backwards, noon, "UTC"), "Played today for under a minute.");
}

TEST(RunDetailsCopyText, LinesAndWhatIsLeftOut) {
  RunDetailsCopy::Context context{"Lantern Lane", "10.2", MacCheck{}, "ThinkPad X1"};
  context.mac.chip = "Ryzen 7";
  context.mac.memoryGB = 32;
  context.mac.macOS = "Debian 12";
  // 3725 s is 1 h 2 min 5 s, and the seconds are dropped. The run's own engine, 10.3, wins over
  // the context's 10.2, since the page's engine may have changed after the run.
  EXPECT_EQ(RunDetailsCopy::text(run(3725, summary(900, 62, 41, 3), "10.3"), context, "UTC"),
            "Lantern Lane (" + N + ")\nPlayed on 3 Mar 2025 for 1 h 2 min.\n62 FPS on average, "
            "1% low 41, 3 hitches.\nEngine 10.3\nThinkPad X1, Ryzen 7 with 32 GB of memory, Debian 12");
  // An empty run engine falls through to the page's; no frame rate, no numbers line.
  EXPECT_EQ(RunDetailsCopy::text(run(30, summary(0, 60), ""), context, "UTC"),
            "Lantern Lane (" + N + ")\nPlayed on 3 Mar 2025 for under a minute.\nEngine 10.2\n"
            "ThinkPad X1, Ryzen 7 with 32 GB of memory, Debian 12");
  // With no engine in the run or the context the whole line goes, with no blank line left behind.
  // The missing model likewise takes its comma along.
  context.engine = "";
  context.model.reset();
  EXPECT_EQ(RunDetailsCopy::text(run(30), context, "UTC"),
            "Lantern Lane (" + N + ")\nPlayed on 3 Mar 2025 for under a minute.\n"
            "Ryzen 7 with 32 GB of memory, Debian 12");
}

// Memory is mentioned only together with a chip, so 16 GB without one is left out, and 0 counts as
// unknown. An empty model is treated like a missing one. If nothing is left, the line falls back
// to "This computer".
TEST(RunDetailsCopyText, MacLine) {
  struct Case {
    std::optional<std::string> model;
    std::string chip;
    std::int64_t memory;
    std::string system;
    std::string line;
  };
  for (const Case& c : {Case{std::nullopt, "Ryzen 7", 0, "", "Ryzen 7"},
                        Case{"X1", "", 16, "Debian 12", "X1, Debian 12"},
                        Case{"", "", 16, "", "This computer"},
                        Case{std::nullopt, "Core i5", 8, "", "Core i5 with 8 GB of memory"}}) {
    RunDetailsCopy::Context context{"Game", std::nullopt, MacCheck{}, c.model};
    context.mac.chip = c.chip;
    context.mac.memoryGB = c.memory;
    context.mac.macOS = c.system;
    EXPECT_EQ(RunDetailsCopy::macLine(context), c.line);
  }
}

// Every piece of a run's words is looked up in the app's language, the values put in after.
TEST(RunDetailsCopyText, EveryTextGoesThroughTheLocaliser) {
  RunDetailsCopy::Context context{"Lantern Lane", "10.2", MacCheck{}, "X1"};
  context.mac.chip = "Ryzen 7";
  context.mac.memoryGB = 32;
  {
    // The returned object keeps the bracketing table in place and must stay alive during these
    // checks. The surrounding block ends it before the next override is made.
    const auto texts = testing::bracketed();
    // Brackets show what was looked up, and nesting shows the order: the parts are translated
    // first, then put into a translated sentence. Even the comma between parts is looked up. In
    // the later texts X1 has no brackets because a model name is data.
    EXPECT_EQ(LastRunCopy::numbers(summary(900, 62, 41, 3)),
              "[[62 FPS on average][, ][1% low 41][, ][3 hitches].]");
    EXPECT_EQ(LastRunCopy::hitches(0), "[no hitches]");
    EXPECT_EQ(LastRunCopy::hitches(1), "[1 hitch]");
    EXPECT_EQ(LastRunCopy::played(run(30), noon, "UTC"), "[Played [today] for under a minute.]");
    EXPECT_EQ(LastRunCopy::played(run(120), noon, "UTC"), "[Played [today] for [2 min].]");
    EXPECT_EQ(RunDetailsCopy::macLine(RunDetailsCopy::Context{}), "[This computer]");
    EXPECT_EQ(RunDetailsCopy::text(run(30, std::nullopt, "10.3"), context, "UTC"),
              "[Lantern Lane (" + N +
                  ")]\n[Played [on 3 Mar 2025] for under a minute.]\n"
                  "[Engine 10.3]\nX1[, ][Ryzen 7 with 32 GB of memory]");
    EXPECT_EQ(RunDetailsCopy::text(run(120), context, "UTC"),
              "[Lantern Lane (" + N +
                  ")]\n[Played [on 3 Mar 2025] for [2 min].]\n"
                  "[Engine 10.2]\nX1[, ][Ryzen 7 with 32 GB of memory]");
  }
  // The date's template too: a language may order or shorten it.
  const auto years =
      Localizer::sharedHolder().override(std::make_shared<const testing::StringTable>(
          std::map<std::string, std::string>{{"d MMM yyyy", "yyyy"}}));
  EXPECT_EQ(RunDetailsCopy::text(run(30), context, "UTC"),
            "Lantern Lane (" + N +
                ")\nPlayed on 2025 for under a minute.\nEngine 10.2\n"
                "X1, Ryzen 7 with 32 GB of memory");
}

}  // namespace
}  // namespace ombrel
