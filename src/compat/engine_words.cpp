/*
 * Turns engine version strings into sentences a player can read, naming an engine by the day it
 * was built. Build::fromVersion cuts the string into a day and a build number, and name and change
 * build their sentences from those. A version that doesn't parse is not an error: both fall back
 * to showing the raw string. Days are midnights in UTC throughout, so reading, comparing and
 * printing them must stay in that zone.
 */
#include "compat/engine_words.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <vector>

#include "base/brand.h"
#include "base/day_formatters.h"
#include "core/app_phrase.h"
#include "core/localizer.h"

namespace ombrel::EngineWords {

namespace {

// Empty pieces are dropped, so "a--b" gives "a" and "b". With firstOnly only the first separator
// cuts: "x-20250314.2-y" gives "x" and "20250314.2-y". The views point into the caller's text,
// which has to outlive them.
std::vector<std::string_view> pieces(std::string_view text, char separator, bool firstOnly) {
  std::vector<std::string_view> out;
  while (true) {
    const auto at = text.find(separator);
    if (at == std::string_view::npos || (firstOnly && !out.empty())) {
      if (!text.empty()) out.push_back(text);
      return out;
    }
    if (at > 0) out.push_back(text.substr(0, at));
    text.remove_prefix(at + 1);
    if (firstOnly) {
      if (!text.empty()) out.push_back(text);
      return out;
    }
  }
}

std::optional<Date> dayOf(std::string_view digits) {
  if (digits.size() != 8) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  const auto number = [&](std::size_t from, std::size_t count) {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) value = value * 10 + (digits[i] - '0');
    return value;
  };
  const std::chrono::year_month_day ymd{std::chrono::year(number(0, 4)),
                                        std::chrono::month(static_cast<unsigned>(number(4, 2))),
                                        std::chrono::day(static_cast<unsigned>(number(6, 2)))};
  // Refuses eight digits that form no real day, such as 20250230.
  if (!ymd.ok()) return std::nullopt;
  const auto days = std::chrono::sys_days(ymd).time_since_epoch().count();
  return Date::fromUnixSeconds(static_cast<double>(days) * 86400.0);
}

int yearOf(Date date) {
  // Rounds down rather than towards zero, so a time before 1970 stays in its own second and day.
  const auto seconds = static_cast<std::int64_t>(std::floor(date.unixSeconds()));
  const std::chrono::sys_days days{std::chrono::floor<std::chrono::days>(
      std::chrono::sys_seconds{std::chrono::seconds(seconds)})};
  return static_cast<int>(std::chrono::year_month_day(days).year());
}

bool sameDay(Date a, Date b) {
  return std::floor(a.unixSeconds() / 86400.0) == std::floor(b.unixSeconds() / 86400.0);
}

}  // namespace

std::optional<Build> Build::fromVersion(std::string_view version) {
  std::string text(version);
  constexpr std::string_view previous = " (previous)";
  // Left in, the mark would end up behind the build number and make the whole version unreadable.
  for (auto at = text.find(previous); at != std::string::npos; at = text.find(previous)) {
    text.erase(at, previous.size());
  }
  const auto halves = pieces(text, '-', true);
  if (halves.size() != 2) return std::nullopt;
  const auto rest = pieces(halves[1], '-', false);
  if (rest.empty()) return std::nullopt;
  // Only the piece right after the first dash counts: "x-20250314.2-y" gives 14 March 2025, build
  // 2, and the "y" is ignored. A third dotted part, as in "20250314.2.1", refuses the version.
  const auto parts = pieces(rest.front(), '.', false);
  if (parts.size() != 2) return std::nullopt;
  const auto day = dayOf(parts[0]);
  if (!day) return std::nullopt;
  std::string_view digits = parts[1];
  // from_chars takes no leading plus, so it is removed first. The check below then wants the whole
  // part used up, which refuses "2b", an empty part and a number too large for 64 bits.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
      digits.front() == '-') {
    return std::nullopt;
  }
  return Build{*day, number};
}

std::string dayText(Date day, Date now) {
  // The year appears only when it differs from that of now, so a December build read in January
  // shows it.
  const std::string pattern = yearOf(day) == yearOf(now) ? "d MMMM" : "d MMMM y";
  const std::string locale = Phrase::appLocale().value_or("en_GB");
  // Formatted in UTC because the day is a UTC midnight; a zone west of it would print the day
  // before.
  return DayFormatters::format(day, {locale, "UTC", pattern});
}

std::string name(std::string_view version, bool withBuild, Date now) {
  const auto build = Build::fromVersion(version);
  if (!build) return std::string(version);
  const std::string day = dayText(build->day, now);
  if (withBuild) {
    return localized("the %@ engine (build %@)", "", {day, std::to_string(build->number)});
  }
  return localized("the %@ engine", "", {day});
}

std::string change(std::string_view from, std::string_view to, Date now) {
  const auto before = Build::fromVersion(from);
  const auto after = Build::fromVersion(to);
  // Equal builds can come from different strings, for instance when only the text after a second
  // dash differs. No direction can be given then, so the raw strings are shown.
  if (!before || !after || *before == *after) {
    return localized("%@'s engine changed from %@ to %@.", "",
                     {Brand::name, std::string(from), std::string(to)});
  }
  const bool later = *after > *before;
  const std::string day = dayText(after->day, now);
  // Two builds of one day would read the same by date alone, so the build number is added to tell
  // them apart.
  if (sameDay(before->day, after->day)) {
    const std::string number = std::to_string(after->number);
    return later ? localized("%@'s engine was updated to a later %@ build (build %@).", "",
                             {Brand::name, day, number})
                 : localized("%@'s engine went back to an earlier %@ build (build %@).", "",
                             {Brand::name, day, number});
  }
  return later ? localized("%@'s engine was updated to the %@ version.", "", {Brand::name, day})
               : localized("%@'s engine went back to the %@ version.", "", {Brand::name, day});
}

}  // namespace ombrel::EngineWords
