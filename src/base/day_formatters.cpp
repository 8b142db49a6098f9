/*
 * Writes dates through ICU formatters and reads plain days back. format() looks its key up in a
 * shared cache, makes a missing formatter, and then writes under that formatter's own lock.
 * cacheLock covers the map alone and is released before any formatting, so a slow format does not
 * hold up other keys. longDate() and parseDay() build a formatter for each call and leave the
 * cache alone.
 */
#include "base/day_formatters.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <map>
#include <memory>
#include <mutex>

namespace ombrel::DayFormatters {

namespace {

constexpr double millisecondsPerSecond = 1000.0;

// The caller owns the zone returned. ICU answers an id it doesn't know with its "unknown" zone,
// which is swapped for UTC here.
icu::TimeZone* makeZone(std::string_view id) {
  icu::TimeZone* zone = icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
      icu::StringPiece(id.data(), static_cast<std::int32_t>(id.size()))));
  if (*zone == icu::TimeZone::getUnknown()) {
    delete zone;
    return new icu::SimpleTimeZone(0, "UTC");
  }
  return zone;
}

// One formatter; ICU formatters keep a calendar they set while formatting, so each use holds
// the formatter's own lock.
struct Made {
  std::mutex lock;
  std::unique_ptr<icu::DateFormat> formatter;
};

std::unique_ptr<icu::DateFormat> make(const Key& key) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale(key.locale.c_str());
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  icu::UnicodeString pattern = icu::UnicodeString::fromUTF8(key.pattern);
  if (U_SUCCESS(status)) {
    // The template "d MMMM" names the parts wanted, and the generator puts them in the locale's
    // order. If that fails, the template itself serves as the pattern.
    const icu::UnicodeString best = generator->getBestPattern(pattern, status);
    if (U_SUCCESS(status)) pattern = best;
  }
  // ICU calls do nothing when handed a failed status, so an earlier failure must be cleared before
  // the next step.
  status = U_ZERO_ERROR;
  auto formatter = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
  if (U_FAILURE(status)) return nullptr;
  status = U_ZERO_ERROR;
  auto calendar = std::make_unique<icu::GregorianCalendar>(makeZone(key.timeZone), locale, status);
  if (U_SUCCESS(status)) formatter->adoptCalendar(calendar.release());
  return formatter;
}

// Guards cache().
std::mutex cacheLock;

std::map<Key, std::shared_ptr<Made>>& cache() {
  static std::map<Key, std::shared_ptr<Made>> formatters;
  return formatters;
}

std::string written(const icu::DateFormat& formatter, Date date) {
  icu::UnicodeString text;
  formatter.format(date.unixSeconds() * millisecondsPerSecond, text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

std::string format(Date date, const Key& key) {
  std::shared_ptr<Made> made;
  {
    std::scoped_lock held(cacheLock);
    if (const auto found = cache().find(key); found != cache().end()) made = found->second;
  }
  if (!made) {
    // Made outside cacheLock, so two threads may both make the same key. The later one replaces
    // the earlier in the map, and the shared pointer keeps a replaced or cleared formatter alive
    // for whoever still uses it.
    auto fresh = std::make_shared<Made>();
    fresh->formatter = make(key);
    std::scoped_lock held(cacheLock);
    if (cache().size() >= limit) cache().clear();
    cache()[key] = fresh;
    made = std::move(fresh);
  }
  std::scoped_lock held(made->lock);
  // A formatter that could not be made is cached as well, so its key gives an empty text until the
  // cache is emptied.
  if (!made->formatter) return {};
  return written(*made->formatter, date);
}

std::string longDate(Date date, std::string_view locale, std::string_view timeZone) {
  std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createDateInstance(
      icu::DateFormat::kLong, icu::Locale(std::string(locale).c_str())));
  if (!formatter) return {};
  formatter->adoptTimeZone(makeZone(timeZone));
  return written(*formatter, date);
}

std::optional<Date> parseDay(std::string_view text) {
  // Fixes the width first, since ICU's number fields would also take "2026-1-5".
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  icu::SimpleDateFormat parser(icu::UnicodeString("yyyy-MM-dd"), icu::Locale("en_US_POSIX"),
                               status);
  if (U_FAILURE(status)) return std::nullopt;
  parser.adoptTimeZone(makeZone("UTC"));
  // Without this, "2026-02-30" would roll over into March instead of being refused.
  parser.setLenient(false);
  icu::ParsePosition position(0);
  const icu::UnicodeString input = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  const UDate parsed = parser.parse(input, position);
  // The parser may stop early without an error, so the whole input must have been used.
  if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
  return Date::fromUnixSeconds(parsed / millisecondsPerSecond);
}

std::string currentLocale() { return icu::Locale::getDefault().getName(); }

std::string currentTimeZone() {
  // ICU's own default is read once per process; the host's zone is read afresh.
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
  icu::UnicodeString id;
  std::string text;
  zone->getID(id).toUTF8String(text);
  return text;
}

std::size_t cachedCount() {
  std::scoped_lock held(cacheLock);
  return cache().size();
}

}  // namespace ombrel::DayFormatters
