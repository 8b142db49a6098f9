/*
 * Checks how PlaytimeCounter turns a series of ticks, each naming the games that run at that
 * moment, into seconds, last played dates and seconds per day. The time between two ticks goes to
 * the games seen at both, on top of the playtime the counter started with.
 */
#include "model/ports/playtime_tracker.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace ombrel {
namespace {

// Saturday 3 October 2026, 12:00 UTC.
const Date saturdayNoon = Date::fromUnixSeconds(1791028800);

TEST(PlaytimeCounter, KeepsWhenAndOnWhichDayEachGameWasPlayed) {
  PlaytimeCounter counter(Playtime{1, {{"old", 500}}}, "UTC");
  counter.tick({"a", "b"}, saturdayNoon);
  // The first tick only starts the count.
  EXPECT_TRUE(counter.playtime().lastPlayed.empty());
  counter.tick({"a", "b"}, saturdayNoon.adding(30));
  // "b" stopped; "c" only starts.
  counter.tick({"a", "c"}, saturdayNoon.adding(50));
  // "a" is in all three ticks and gets 30 + 20 = 50 seconds. "b" misses the last one, so it stays
  // at 30 with the date of the second tick.
  const Playtime played = counter.playtime();
  EXPECT_DOUBLE_EQ(played.seconds.at("a"), 50);
  EXPECT_DOUBLE_EQ(played.seconds.at("b"), 30);
  EXPECT_EQ(played.lastPlayed.at("a"), saturdayNoon.adding(50));
  EXPECT_EQ(played.lastPlayed.at("b"), saturdayNoon.adding(30));
  EXPECT_FALSE(played.lastPlayed.contains("c"));
  EXPECT_FALSE(played.lastPlayed.contains("old"));
  EXPECT_EQ(played.days.at("a"), (std::map<std::string, double>{{"2026-10-03", 50}}));
  EXPECT_EQ(played.days.at("b"), (std::map<std::string, double>{{"2026-10-03", 30}}));
  EXPECT_DOUBLE_EQ(played.seconds.at("old"), 500);
}

TEST(PlaytimeCounter, PlayPastMidnightCountsOnTheNewDay) {
  const Date beforeMidnight = Date::fromUnixSeconds(1791028800 + 12 * 3600 - 20);
  PlaytimeCounter counter({}, "UTC");
  counter.tick({"a"}, beforeMidnight);
  counter.tick({"a"}, beforeMidnight.adding(10));
  counter.tick({"a"}, beforeMidnight.adding(40));
  // The ticks fall at 23:59:40, 23:59:50 and 00:00:20. The last 30 seconds go whole to the day of
  // the tick that ends them, with no split at midnight.
  EXPECT_EQ(counter.playtime().days.at("a"),
            (std::map<std::string, double>{{"2026-10-03", 10}, {"2026-10-04", 30}}));
}

}  // namespace
}  // namespace ombrel
