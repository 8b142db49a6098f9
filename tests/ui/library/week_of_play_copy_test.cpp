/*
 * Checks how play records become a week of seven calendar days, and how that week is worded and
 * drawn. A fixed noon and a fixed record go through PlayWeek, whose days, totals and games then
 * feed the PlayWeekCopy texts, while the PlayWeekChart cases use small hand-made days. Days run
 * oldest first with today last, so index 6 is today throughout. The zone is passed in each time a
 * day is worked out, so results do not hang on the machine's own zone. Two thresholds recur: play
 * under one second counts as none, and under a minute gives no figure on the button.
 */
#include "ui/library/week_of_play_copy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace ombrel {
namespace {

// Saturday 3 October 2026, 12:00 UTC.
const Date saturdayNoon = Date::fromUnixSeconds(1791028800);
const std::string utc = "UTC";

// Each entry holds the all-time seconds, then seconds by day. The days of "a" add up to 1719, not
// 5000, so an all-time sum taken from the days would show.
std::map<std::string, PlayWeek::Entry> record() {
  return {
      {"a", {5000, {{"2026-10-03", 600}, {"2026-09-27", 120}, {"2026-09-26", 999}}}},
      {"b", {720, {{"2026-10-01", 720}}}},
      {"c", {300, {{"2026-09-20", 300}}}},
  };
}

TEST(PlayWeek, CountsSevenDaysEndingTodayAndAllTime) {
  const PlayWeek week(record(), saturdayNoon, utc);
  ASSERT_EQ(week.days.size(), 7u);
  std::vector<std::string> keys;
  for (const PlayWeek::Day& day : week.days) keys.push_back(day.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"2026-09-27", "2026-09-28", "2026-09-29", "2026-09-30",
                                            "2026-10-01", "2026-10-02", "2026-10-03"}));
  // A day's date is its midnight in the zone: twelve hours before noon for today, and six days
  // earlier still for the first.
  EXPECT_EQ(week.days.back().date, Date::fromUnixSeconds(1791028800 - 12 * 3600));
  EXPECT_EQ(week.days.front().date, Date::fromUnixSeconds(1791028800 - 12 * 3600 - 6 * 86400));
  EXPECT_DOUBLE_EQ(week.days.front().seconds, 120);
  EXPECT_DOUBLE_EQ(week.days[4].seconds, 720);
  EXPECT_DOUBLE_EQ(week.days.back().seconds, 600);
  // The day before the week (26 September) and the game played only then are left out.
  EXPECT_DOUBLE_EQ(week.total, 1440);
  // Both games reach 720, "a" as 600 + 120, and the tie leaves "a" first.
  EXPECT_EQ(week.games, (std::vector<PlayWeek::Game>{{"a", 720}, {"b", 720}}));
  // 5000 + 720 + 300, so "c" counts here though it has no play this week.
  EXPECT_DOUBLE_EQ(week.allTime, 6020);
  EXPECT_FALSE(week.isEmpty());
}

TEST(PlayWeek, DaysFollowTheTimeZone) {
  // 12:00 UTC is already Sunday in Auckland (UTC+13 in October).
  const PlayWeek week(record(), saturdayNoon, "Pacific/Auckland");
  EXPECT_EQ(week.days.back().key, "2026-10-04");
  // The record has no entry for 4 October, so today is present with zero seconds.
  EXPECT_DOUBLE_EQ(week.days.back().seconds, 0);
}

TEST(PlayWeek, EmptyBelowOneSecondEverywhere) {
  EXPECT_TRUE(PlayWeek(std::map<std::string, PlayWeek::Entry>{}, saturdayNoon, utc).isEmpty());
  EXPECT_TRUE(PlayWeek(Playtime{1, {{"a", 0.5}}}, saturdayNoon, utc).isEmpty());
  // One second in all, with no day recorded, is enough for a week that is not empty, though its
  // own total is 0 and its seven days are still there.
  const PlayWeek played(Playtime{1, {{"a", 1}}}, saturdayNoon, utc);
  EXPECT_FALSE(played.isEmpty());
  EXPECT_DOUBLE_EQ(played.total, 0);
  EXPECT_EQ(played.days.size(), 7u);
}

TEST(PlayWeek, ThePlayTimeRecordsDaysMakeTheWeekTheButtonAndTheMostPlayedAgree) {
  // Half an hour played today, as the tracker counts it, beside older play.
  Playtime playtime;
  playtime.seconds = {{"a", 7200}, {"b", 600}};
  // The key comes from dayKey, so the play lands on today's bar only if the week builds its keys
  // the same way.
  playtime.days = {{"a", {{PlayWeek::dayKey(saturdayNoon, utc), 1800}}},
                   {"b", {{"2026-09-01", 600}}}};
  const PlayWeek week(playtime, saturdayNoon, utc);
  EXPECT_DOUBLE_EQ(week.total, 1800);
  EXPECT_DOUBLE_EQ(week.allTime, 7800);
  EXPECT_DOUBLE_EQ(week.days.back().seconds, 1800);
  EXPECT_EQ(week.games, (std::vector<PlayWeek::Game>{{"a", 1800}}));
  EXPECT_EQ(PlayWeekCopy::buttonLabel(week.total), "30 min this week");
  EXPECT_EQ(PlayWeekCopy::readout(week.days, 6, utc), "Today, 30 min");
}

TEST(PlayWeek, DayKeysAreTheCalendarDaysOfTheZone) {
  EXPECT_EQ(PlayWeek::dayKey(saturdayNoon, utc), "2026-10-03");
  EXPECT_EQ(PlayWeek::dayKey(saturdayNoon, "Pacific/Auckland"), "2026-10-04");
  // Noon UTC is 05:00 in Los Angeles, still the same day.
  EXPECT_EQ(PlayWeek::dayKey(saturdayNoon, "America/Los_Angeles"), "2026-10-03");
  // A time that is not a number has no day, and its key is empty.
  EXPECT_EQ(PlayWeek::dayKey(Date::fromUnixSeconds(std::nan("")), utc), "");
}

TEST(PlayWeekCopy, ButtonLabelFromAMinuteOn) {
  EXPECT_EQ(PlayWeekCopy::buttonLabel(59), "Your week in games");
  EXPECT_EQ(PlayWeekCopy::buttonLabel(std::nan("")), "Your week in games");
  EXPECT_EQ(PlayWeekCopy::buttonLabel(60), "1 min this week");
  EXPECT_EQ(PlayWeekCopy::buttonLabel(12 * 3600 + 40 * 60), "12 h 40 min this week");
}

TEST(PlayWeekCopy, MostPlayedSkipsUntitledGamesAndStopsAtTheLimit) {
  // "gone" has no title and uses up no place: with a limit of 3 the rows are "e", "a" and "b", and
  // "c" is the first one cut.
  const std::vector<PlayWeek::Game> games = {{"gone", 900}, {"e", 800}, {"a", 500},
                                             {"b", 500},    {"c", 100}, {"d", 50}};
  const std::map<std::string, std::string> titles = {
      {"a", "Alpha"}, {"b", "Beta"}, {"c", "Gamma"}, {"d", "Delta"}, {"e", "Epsilon"}};
  EXPECT_EQ(PlayWeekCopy::mostPlayed(games, titles, 3),
            (std::vector<PlayWeekCopy::MostPlayedRow>{
                {"e", "Epsilon", 800}, {"a", "Alpha", 500}, {"b", "Beta", 500}}));
  EXPECT_TRUE(PlayWeekCopy::mostPlayed({{"gone", 900}}, titles, 3).empty());
}

TEST(PlayWeekCopy, DayNamesInBritishEnglish) {
  EXPECT_EQ(PlayWeekCopy::weekday(saturdayNoon, utc), "Saturday");
  EXPECT_EQ(PlayWeekCopy::dayLabel(saturdayNoon, false, utc), "Sat");
  EXPECT_EQ(PlayWeekCopy::dayLabel(saturdayNoon, true, utc), "Today");
}

TEST(PlayWeekCopy, ReadoutsAndSummary) {
  const PlayWeek week(record(), saturdayNoon, utc);
  struct Case {
    std::ptrdiff_t index;
    std::string text;
  };
  // An index outside 0 to 6 reads as empty text. Seconds are shown as minutes, so 720 on Thursday
  // reads 12 min.
  const std::vector<Case> cases = {
      {-1, ""},
      {7, ""},
      {0, "Sunday, 2 min"},
      {1, "Monday, no play"},
      {4, "Thursday, 12 min"},
      {6, "Today, 10 min"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlayWeekCopy::readout(week.days, c.index, utc), c.text) << c.index;

  EXPECT_EQ(PlayWeekCopy::summary(week.days, utc),
            "Sunday, 2 min. Monday, no play. Tuesday, no play. Wednesday, no play. Thursday, "
            "12 min. Friday, no play. Today, 10 min.");
  EXPECT_EQ(PlayWeekCopy::summary({}, utc), "");
}

TEST(PlayWeekCopy, HalfASecondReadsAsNoPlay) {
  std::vector<PlayWeek::Day> days = {{"2026-10-03", saturdayNoon, 0.5}};
  EXPECT_EQ(PlayWeekCopy::readout(days, 0, utc), "Today, no play");
}

TEST(PlayWeekChart, FormScaleAndBars) {
  EXPECT_TRUE(PlayWeekChart::iconForm(59, false));
  EXPECT_TRUE(PlayWeekChart::iconForm(std::numeric_limits<double>::quiet_NaN(), false));
  EXPECT_FALSE(PlayWeekChart::iconForm(60, false));
  EXPECT_TRUE(PlayWeekChart::iconForm(3 * 3600 + 300, true));

  const std::vector<PlayWeek::Day> sleepy = {{"x", {}, 0.8}, {"y", {}, 0.2}};
  // The scale never drops below 1, even for no days at all, so a height can be divided by it.
  EXPECT_DOUBLE_EQ(PlayWeekChart::scale(sleepy), 1);
  EXPECT_FALSE(PlayWeekChart::barHeightOf(0.8, 1).has_value());
  EXPECT_DOUBLE_EQ(PlayWeekChart::scale({}), 1);

  const std::vector<PlayWeek::Day> busy = {{"x", {}, 1}, {"y", {}, 36000}, {"z", {}, 0.5}};
  const double scale = PlayWeekChart::scale(busy);
  EXPECT_DOUBLE_EQ(scale, 36000);
  // In proportion, one second of 36000 would be 88 / 36000, about 0.002 high; it is raised to 3 so
  // that it can be seen.
  EXPECT_EQ(PlayWeekChart::barHeightOf(1, scale), 3.0);
  EXPECT_EQ(PlayWeekChart::barHeightOf(36000, scale), 88.0);
  EXPECT_EQ(PlayWeekChart::barHeightOf(18000, scale), 44.0);
  EXPECT_FALSE(PlayWeekChart::barHeightOf(0.5, scale).has_value());
}

}  // namespace
}  // namespace ombrel
