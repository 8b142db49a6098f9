// The week of play as plain data: the last seven days of play time counted from a moment in
// one time zone, the texts built from it (the shelf button's words, the bars' labels and
// read-outs, the most played list) and the chart's arithmetic. Pure; the widgets draw it.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/date.h"
#include "model/ports/play_session.h"

namespace ombrel {

struct PlayWeek {
  // The play of one game: its all-time seconds and its seconds per day key ("2026-10-03").
  struct Entry {
    double seconds = 0;
    std::map<std::string, double> days{};
    bool operator==(const Entry&) const = default;
  };
  struct Day {
    std::string key;
    // The start of the day.
    Date date;
    double seconds = 0;
    bool operator==(const Day&) const = default;
  };
  struct Game {
    std::string id;
    double seconds = 0;
    bool operator==(const Game&) const = default;
  };

  // Seven days, oldest first, today last.
  std::vector<Day> days;
  // Games played in those days, most seconds first, ties by id.
  std::vector<Game> games;
  double total = 0;
  double allTime = 0;

  // The days count in the Gregorian calendar of `timeZone` (the system's when empty).
  PlayWeek(const std::map<std::string, Entry>& entries, Date now, const std::string& timeZone);
  // From the app's play-time record: its days and its all-time totals.
  PlayWeek(const Playtime& playtime, Date now, const std::string& timeZone);
  PlayWeek() = default;

  // The record's totals with their days.
  static std::map<std::string, Entry> entries(const Playtime& playtime);

  // Nothing played, ever.
  bool isEmpty() const { return total < 1 && allTime < 1; }
  // The zone the play time is counted in.
  static std::string calendarZone();
  // "yyyy-MM-dd" of the day that holds the date; empty when the date is out of range.
  static std::string dayKey(Date date, const std::string& timeZone);

  bool operator==(const PlayWeek&) const = default;
};

namespace PlayWeekCopy {

struct MostPlayedRow {
  std::string id;
  std::string title;
  double seconds = 0;
  bool operator==(const MostPlayedRow&) const = default;
};

// "12 h 40 min this week" from a minute on, else "Your week in games".
std::string buttonLabel(double total);
// The first `limit` games that have a title, in the week's order.
std::vector<MostPlayedRow> mostPlayed(const std::vector<PlayWeek::Game>& games,
                                      const std::map<std::string, std::string>& titles,
                                      std::size_t limit);
// The full weekday name, in the app's language (British English for English).
std::string weekday(Date date, const std::string& timeZone);
// "Today", or the short weekday name.
std::string dayLabel(Date date, bool isToday, const std::string& timeZone);
// "Saturday, 2 h" or "Today, no play"; empty for an index outside the days.
std::string readout(const std::vector<PlayWeek::Day>& days, std::ptrdiff_t index,
                    const std::string& timeZone);
// Every day's read-out as a sentence, joined.
std::string summary(const std::vector<PlayWeek::Day>& days, const std::string& timeZone);

}  // namespace PlayWeekCopy

// The arithmetic of the week's button and chart.
namespace PlayWeekChart {

inline constexpr double barHeight = 88;
inline constexpr double leastBar = 3;

// The button shows its bare icon: compact, or less than a minute (or no number) this week.
bool iconForm(double total, bool compact);
// The busiest day's seconds, never below 1.
double scale(const std::vector<PlayWeek::Day>& days);
// The bar of a day at full height; none for a day under a second, which shows a hairline.
std::optional<double> barHeightOf(double seconds, double scale);

}  // namespace PlayWeekChart

}  // namespace ombrel
