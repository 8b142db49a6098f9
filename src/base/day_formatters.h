// Dates written as days in a locale, through ICU: a process-wide cache of formatters made
// from a template ("d MMMM") with the locale's own order of the parts, and the locale's long
// date style. The calendar is always the Gregorian one, in the time zone given.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/date.h"

namespace ombrel::DayFormatters {

struct Key {
  std::string locale;
  std::string timeZone;
  std::string pattern;  // the template

  bool operator==(const Key&) const = default;
  auto operator<=>(const Key&) const = default;
};

// The cache never holds more than this many formatters: it is emptied before a new one is
// added when it is full.
inline constexpr std::size_t limit = 32;

// The date written with the cached formatter of the locale, zone and template.
std::string format(Date date, const Key& key);

// The date in the long date style of the locale, without a time of day.
std::string longDate(Date date, std::string_view locale, std::string_view timeZone = "UTC");

// A day written "yyyy-MM-dd", read strictly as midnight UTC; none when it is no such day.
std::optional<Date> parseDay(std::string_view text);

// The locale texts are written in when no other is asked for: ICU's default.
std::string currentLocale();

// The time zone the process's clock is set to (TZ, or the system's), as ICU names it.
std::string currentTimeZone();

// How many formatters the cache holds now.
std::size_t cachedCount();

}  // namespace ombrel::DayFormatters
