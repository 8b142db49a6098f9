/*
 * Counts the seven calendar days that end today, ranks the games played in them, and turns the
 * result into words and bar heights. The constructor walks from the oldest day to today and finds
 * each day's play by its text key, so keyOf must spell a day exactly as the record does. The text
 * functions depend on the order it leaves: today is the last day and the games are already sorted.
 * An empty zone name means calendarZone() throughout, so keys and weekday names agree on where a
 * day begins.
 */
#include "ui/library/week_of_play_copy.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "base/day_formatters.h"
#include "core/app_phrase.h"
#include "core/localizer.h"
#include "model/view/facts_rows.h"

namespace ombrel {

namespace {

// The calendar adopts the zone object, so nothing here deletes it. ICU answers an unknown zone
// name with a GMT-based zone instead of null, so a null result means the calendar could not be
// built.
std::unique_ptr<icu::Calendar> calendarIn(const std::string& timeZone) {
  const std::string zone = timeZone.empty() ? PlayWeek::calendarZone() : timeZone;
  UErrorCode status = U_ZERO_ERROR;
  auto calendar = std::make_unique<icu::GregorianCalendar>(
      icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)), status);
  if (U_FAILURE(status)) return nullptr;
  return calendar;
}

std::string keyOf(const icu::Calendar& calendar) {
  UErrorCode status = U_ZERO_ERROR;
  const int year = calendar.get(UCAL_YEAR, status);
  // ICU counts months from 0: October arrives as 9 and is written as 10.
  const int month = calendar.get(UCAL_MONTH, status) + 1;
  const int day = calendar.get(UCAL_DATE, status);
  if (U_FAILURE(status)) return {};
  // Room for any three ints, so no field is ever cut.
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

Date dateOf(UDate millis) { return Date::fromUnixSeconds(millis / 1000.0); }

std::string zoneOr(const std::string& timeZone) {
  return timeZone.empty() ? PlayWeek::calendarZone() : timeZone;
}

}  // namespace

std::string PlayWeek::calendarZone() { return FactsRows::systemTimeZone(); }

// The key the play-time record counts a day under.
std::string PlayWeek::dayKey(Date date, const std::string& timeZone) {
  return FactsRows::dayKey(date, zoneOr(timeZone));
}

PlayWeek::PlayWeek(const std::map<std::string, Entry>& entries, Date now,
                   const std::string& timeZone) {
  std::unique_ptr<icu::Calendar> calendar = calendarIn(timeZone);
  UErrorCode status = U_ZERO_ERROR;
  const double millis = now.unixSeconds() * 1000.0;
  Date today = now;
  // Without a calendar, today stays at the given moment and the loop below still makes seven days,
  // but with empty keys.
  if (calendar && std::isfinite(millis)) {
    calendar->setTime(millis, status);
    calendar->set(UCAL_HOUR_OF_DAY, 0);
    calendar->set(UCAL_MINUTE, 0);
    calendar->set(UCAL_SECOND, 0);
    calendar->set(UCAL_MILLISECOND, 0);
    const UDate start = calendar->getTime(status);
    if (U_SUCCESS(status)) today = dateOf(start);
  }
  std::map<std::string, double> perGame;
  for (int offset = -6; offset <= 0; ++offset) {
    Day day;
    day.date = today;
    if (calendar) {
      // Each day is a fresh copy of today's start moved by whole calendar days, not by 24-hour
      // steps, so a day of 23 or 25 hours at a clock change does not shift the others. With today
      // 2026-10-03, offset -6 gives 2026-09-27.
      std::unique_ptr<icu::Calendar> moved(calendar->clone());
      UErrorCode moving = U_ZERO_ERROR;
      moved->setTime(today.unixSeconds() * 1000.0, moving);
      moved->add(UCAL_DATE, offset, moving);
      if (U_SUCCESS(moving)) {
        const UDate at = moved->getTime(moving);
        if (U_SUCCESS(moving)) day.date = dateOf(at);
        day.key = keyOf(*moved);
      }
    }
    for (const auto& [id, entry] : entries) {
      const auto found = entry.days.find(day.key);
      // Skipping here also keeps a game without play this week out of perGame.
      if (found == entry.days.end()) continue;
      day.seconds += found->second;
      perGame[id] += found->second;
    }
    total += day.seconds;
    days.push_back(std::move(day));
  }
  // A day may be recorded with zero seconds, which creates an entry in perGame but must not list
  // the game as played.
  for (const auto& [id, seconds] : perGame)
    if (seconds > 0) games.push_back({id, seconds});
  std::stable_sort(games.begin(), games.end(), [](const Game& a, const Game& b) {
    if (a.seconds != b.seconds) return a.seconds > b.seconds;
    return a.id < b.id;
  });
  // Summed from the entries' own totals, not from their days, so play older than the week counts.
  for (const auto& [id, entry] : entries) allTime += entry.seconds;
}

// Both loops go through operator[], so a game found in only one of the two maps still gets an
// entry, with the other half left at its default.
std::map<std::string, PlayWeek::Entry> PlayWeek::entries(const Playtime& playtime) {
  std::map<std::string, Entry> list;
  for (const auto& [id, seconds] : playtime.seconds) list[id].seconds = seconds;
  for (const auto& [id, days] : playtime.days) list[id].days = days;
  return list;
}

PlayWeek::PlayWeek(const Playtime& playtime, Date now, const std::string& timeZone)
    : PlayWeek(entries(playtime), now, timeZone) {}

namespace PlayWeekCopy {

// The limit of 60 seconds matches iconForm, so the wide button has a time to show.
std::string buttonLabel(double total) {
  if (total >= 60)
    return localized("%@ this week",
                     "The shelf's play time button: the time played in the last 7 days, for "
                     "example \"12 h 40 min this week\"",
                     {PlaytimeWords::localizedDurationText(total)});
  return localized("Your week in games");
}

std::vector<MostPlayedRow> mostPlayed(const std::vector<PlayWeek::Game>& games,
                                      const std::map<std::string, std::string>& titles,
                                      std::size_t limit) {
  std::vector<MostPlayedRow> rows;
  for (const PlayWeek::Game& game : games) {
    if (rows.size() >= limit) break;
    const auto title = titles.find(game.id);
    // An untitled game is passed over without using up the limit: with a limit of 3 and no title
    // for the second game, the rows are the first, third and fourth.
    if (title == titles.end()) continue;
    rows.push_back({game.id, title->second, game.seconds});
  }
  return rows;
}

std::string weekday(Date date, const std::string& timeZone) {
  return DayFormatters::format(date, {Phrase::formatLocale(), zoneOr(timeZone), "EEEE"});
}

std::string dayLabel(Date date, bool isToday, const std::string& timeZone) {
  if (isToday) return localized("Today");
  return DayFormatters::format(date, {Phrase::formatLocale(), zoneOr(timeZone), "EEE"});
}

std::string readout(const std::vector<PlayWeek::Day>& days, std::ptrdiff_t index,
                    const std::string& timeZone) {
  // The sign is tested before the cast, since -1 would otherwise become a huge unsigned index.
  if (index < 0 || static_cast<std::size_t>(index) >= days.size()) return {};
  const PlayWeek::Day& day = days[static_cast<std::size_t>(index)];
  const bool today = static_cast<std::size_t>(index) + 1 == days.size();
  const std::string name = today ? localized("Today") : weekday(day.date, timeZone);
  // The same one-second limit as in barHeightOf, so a day reads as unplayed exactly when it has no
  // bar.
  const std::string amount = day.seconds >= 1 ? PlaytimeWords::localizedDurationText(day.seconds)
                                              : localized("no play", "A day without play time");
  return localized("%@, %@", "A day of the week of play and the time played on it", {name, amount});
}

std::string summary(const std::vector<PlayWeek::Day>& days, const std::string& timeZone) {
  std::vector<std::string> sentences;
  for (std::size_t index = 0; index < days.size(); ++index)
    sentences.push_back(localized("%@.", "One day of the week of play as a sentence",
                                  {readout(days, static_cast<std::ptrdiff_t>(index), timeZone)}));
  return Phrase::joinSentences(sentences);
}

}  // namespace PlayWeekCopy

namespace PlayWeekChart {

// Written as a negated comparison so that a NaN total, which fails every comparison, also gives
// the icon.
bool iconForm(double total, bool compact) { return compact || !(total >= 60); }

double scale(const std::vector<PlayWeek::Day>& days) {
  double peak = 0;
  for (const PlayWeek::Day& day : days) peak = std::max(peak, day.seconds);
  return peak <= 1 ? 1 : peak;
}

// With a scale of 7200, a day of 1800 seconds gets 22 of the 88 units. A day of 60 seconds would
// get about 0.7 and is raised to leastBar, so short play stays visible. The inner max keeps the
// divisor at 1 or more whatever scale is passed.
std::optional<double> barHeightOf(double seconds, double scale) {
  if (!(seconds >= 1)) return std::nullopt;
  return std::max(seconds / std::max(scale, 1.0) * barHeight, leastBar);
}

}  // namespace PlayWeekChart

}  // namespace ombrel
