/*
 * Checks how players' answers about a game are drawn and worded: the bar's parts and widths, the
 * line beside it, the small graph of run averages and the sentence on shared frame rates. For the
 * bar, counts become shares through parts(), and widths() turns those shares into lengths that
 * fill the space. For the text, playersText() writes the line and words() splits it again into
 * lead, counts and spoken form. The graph is checked by coordinates, in a rectangle whose y grows
 * downwards.
 */
#include "ui/game/players_bar_copy.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ui/game/game_page_copy.h"

namespace ombrel {
namespace {

PlayerReportBoard::Game entry(std::int64_t great, std::int64_t playable, std::int64_t problems) {
  PlayerReportBoard::Game game;
  game.great = great;
  game.playable = playable;
  game.problems = problems;
  return game;
}

TEST(PlayersBarCopy, PartsAndWidthsFillTheBar) {
  using Tint = PlayersBarCopy::Tint;
  struct Case {
    const char* name;
    PlayerReportBoard::Game entry;
    std::vector<PlayersBarCopy::Part> parts;
    std::vector<double> widths;
  };
  // Each part gets a minimum of 3 and the rest is divided by share. For 3, 0, 1 in 56: one gap of
  // 1.5 leaves 54.5, two minimums leave 48.5, so the widths are 0.75 × 48.5 + 3 = 39.375 and 0.25
  // × 48.5 + 3 = 15.125. A count of zero or below makes no part and no gap, so a lone part takes
  // the full 56.
  const Case cases[] = {
      {"no answers: the bare track", entry(0, 0, 0), {}, {}},
      {"3, 0, 1", entry(3, 0, 1), {{Tint::great, 0.75}, {Tint::problems, 0.25}}, {39.375, 15.125}},
      {"1, 1, 1",
       entry(1, 1, 1),
       {{Tint::great, 1.0 / 3}, {Tint::playable, 1.0 / 3}, {Tint::problems, 1.0 / 3}},
       {44.0 / 3 + 3, 44.0 / 3 + 3, 44.0 / 3 + 3}},
      {"a negative count is none", entry(-4, 2, 0), {{Tint::playable, 1}}, {56}},
      // A sliver keeps its minimum.
      {"1000, 0, 1", entry(1000, 0, 1), {{Tint::great, 1000.0 / 1001}, {Tint::problems, 1.0 / 1001}},
       {48.5 * 1000 / 1001 + 3, 48.5 / 1001 + 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parts = PlayersBarCopy::parts(c.entry);
    // Must stop the test on a mismatch, since the loop reads both lists by the same index.
    ASSERT_EQ(parts.size(), c.parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
      EXPECT_EQ(parts[i].tint, c.parts[i].tint);
      EXPECT_NEAR(parts[i].share, c.parts[i].share, 1e-9);
    }
    const auto widths = PlayersBarCopy::widths(parts, 56);
    ASSERT_EQ(widths.size(), c.widths.size());
    // Gaps lie between parts, one fewer than there are parts. The empty case is taken out first
    // because size() - 1 on an unsigned zero would wrap to a huge number.
    double total = widths.empty() ? 0 : PlayersBarCopy::gap * double(widths.size() - 1);
    for (std::size_t i = 0; i < widths.size(); ++i) {
      EXPECT_NEAR(widths[i], c.widths[i], 1e-9);
      EXPECT_GE(widths[i], PlayersBarCopy::minimumPart);
      total += widths[i];
    }
    if (!widths.empty()) {
      EXPECT_NEAR(total, 56, 1e-9) << "the parts and gaps fill the bar";
    }
  }
}

TEST(PlayersBarCopy, WordsSplitTheLeadFromTheCounts) {
  // The same game is passed to words() for each case below; its count of 12 for Great matches the
  // "Great 12" where lines are split.
  const auto game = entry(12, 3, 1);
  const auto line = PlayersBarCopy::playersText(game);
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, "Players: Great 12 \u00B7 Playable 3 \u00B7 Had problems 1");
  EXPECT_FALSE(PlayersBarCopy::playersText(entry(0, 0, 0))) << "no answers, no line";

  struct Case {
    const char* name;
    std::string line;
    PlayersBarCopy::Words words;
  };
  // The text before "Great 12" becomes the lead, trimmed, and a lead of blanks counts as none.
  // When the anchor isn't found, as in the French line, nothing is cut and the whole line becomes
  // the counts. Dots turn into commas in either case, and the last field joins lead and counts for
  // speech.
  const Case cases[] = {
      {"the usual line",
       *line,
       {"Players:", "Great 12, Playable 3, Had problems 1",
        "Players: Great 12, Playable 3, Had problems 1"}},
      {"starts with the anchor",
       "Great 12 \u00B7 Playable 3",
       {std::nullopt, "Great 12, Playable 3", "Great 12, Playable 3"}},
      {"no anchor: the whole line",
       "Joueurs : Super 12 \u00B7 Jouable 3",
       {std::nullopt, "Joueurs : Super 12, Jouable 3", "Joueurs : Super 12, Jouable 3"}},
      {"blank lead", " \t Great 12", {std::nullopt, "Great 12", "Great 12"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlayersBarCopy::words(c.line, game), c.words);
  }
}

TEST(SparkPath, LayersOfTheRunAverages) {
  using Avg = std::vector<std::optional<double>>;
  // A rectangle 100 × 70 at the origin; a flat series sits two thirds up.
  const auto at = [](const Avg& averages) { return SparkPath::layers(averages, 0, 0, 100, 70); };

  EXPECT_EQ(at({}), SparkPath::Layers{});
  EXPECT_EQ(at({50.0}), SparkPath::Layers{}) << "one run draws nothing";
  EXPECT_EQ(at({std::nullopt, std::nullopt}), SparkPath::Layers{});

  // An unmeasured run between two measured ones yields a bridge, not a line segment, so the
  // drawing can tell a guess across a gap from measured neighbours.
  const auto gap = at({40.0, std::nullopt, 60.0});
  EXPECT_TRUE(gap.line.empty());
  ASSERT_EQ(gap.bridges.size(), 1u);
  EXPECT_DOUBLE_EQ(gap.bridges[0].from.x, 0);
  EXPECT_DOUBLE_EQ(gap.bridges[0].to.x, 100);
  // 40 and 60: bottom 30, top 65; 40 sits two sevenths up, 60 six sevenths.
  EXPECT_NEAR(gap.bridges[0].from.y, 70 - 20, 1e-9);
  // The range from 30 to 65 is 35 wide, so 60 sits 30 / 35 of the height up: 70 × 6 / 7 = 60 above
  // the bottom, which is y = 10.
  EXPECT_NEAR(gap.bridges[0].to.y, 70 - 60, 1e-9);
  ASSERT_TRUE(gap.lastPoint);
  EXPECT_DOUBLE_EQ(gap.lastPoint->x, 100);

  // The missing last run keeps its place on the axis: four runs stand at 0, 33.3, 66.7 and 100, so
  // the dot goes to 66.7. No bridge follows, as there is no measured run to reach.
  const auto tail = at({40.0, 50.0, 60.0, std::nullopt});
  EXPECT_EQ(tail.line.size(), 2u);
  EXPECT_TRUE(tail.bridges.empty());
  ASSERT_TRUE(tail.lastPoint);
  EXPECT_NEAR(tail.lastPoint->x, 200.0 / 3, 1e-9) << "the dot is on the last measured run";

  const auto flat = at({30.0, 30.0, 30.0});
  // Equal averages have no spread to scale by, so they need a fixed height: two thirds up of 70
  // leaves 70 / 3 from the top.
  for (const auto& segment : flat.line) {
    EXPECT_NEAR(segment.from.y, 70.0 / 3, 1e-9);
    EXPECT_NEAR(segment.to.y, 70.0 / 3, 1e-9);
  }
}

TEST(SparkPath, SpokenAverages) {
  // Averages are rounded and held between 0 and 99999: 59.6 reads 60, -3 reads 0 and 250,000 reads
  // 99999. A missing run is named, so the count of runs stays true when heard.
  EXPECT_EQ(SparkPath::spokenAverages({59.6, std::nullopt, -3.0, 250'000.0}),
            "60, not measured, 0, 99999");
  EXPECT_EQ(SparkPath::spokenAverages({}), "");
}

TEST(GamePageCopy, FrameRatesLine) {
  // Without a 1% low the sentence ends after the typical rate; setting it adds the bracket before
  // the full stop.
  PlayerFrameRateLine line{"M2", 14, 58, std::nullopt};
  EXPECT_EQ(GamePageCopy::frameRatesText(line), "On M2, 14 players shared a typical 58 frames a second.");
  line.low = 31;
  EXPECT_EQ(GamePageCopy::frameRatesText(line),
            "On M2, 14 players shared a typical 58 frames a second (1% low 31).");
}

}  // namespace
}  // namespace ombrel
