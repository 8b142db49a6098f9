/*
 * Fills localized templates with numbers and with dates written by ICU. taken and position both
 * get their date from dateText, which shares one static formatter among its callers and replaces
 * it when the locale or the time zone asked for changes; newest needs a count alone.
 */
#include "ui/game/screenshot_copy.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>

#include "core/app_phrase.h"
#include "core/localizer.h"

namespace ombrel::ScreenshotCopy {

std::string dateText(Moment date, std::optional<std::string_view> timeZone) {
  // Making a formatter costs far more than formatting: one is kept for the last locale and
  // time zone asked for (on the main thread; the lock keeps a stray worker call sound).
  struct Kept {
    std::string locale;
    std::optional<std::string> timeZone;
    std::unique_ptr<icu::DateFormat> formatter;
  };
  static std::mutex lock;
  static Kept kept;
  const std::string locale = Phrase::formatLocale();
  const std::optional<std::string> zone =
      timeZone ? std::optional<std::string>(std::string(*timeZone)) : std::nullopt;
  // Held until the text is written, since one ICU formatter must not format on two threads at
  // once.
  std::scoped_lock guard(lock);
  // A formatter that could not be made leaves a null here, so the next call tries again.
  if (!kept.formatter || kept.locale != locale || kept.timeZone != zone) {
    kept.formatter.reset(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kLong, icu::DateFormat::kShort, icu::Locale(locale.c_str())));
    kept.locale = locale;
    kept.timeZone = zone;
    // A new formatter already has ICU's default zone, so just a named one is set; adoptTimeZone
    // takes ownership of it.
    if (kept.formatter && zone) {
      kept.formatter->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
          icu::StringPiece(zone->data(), static_cast<std::int32_t>(zone->size())))));
    }
  }
  if (!kept.formatter) return {};
  // ICU counts dates in milliseconds since 1970, so 1.5 seconds after the epoch becomes 1500.
  const double milliseconds = static_cast<double>(
      std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count());
  icu::UnicodeString written;
  kept.formatter->format(milliseconds, written);
  std::string text;
  written.toUTF8String(text);
  return text;
}

std::string taken(Moment date) { return localized("Screenshot taken %@", "", {dateText(date)}); }

std::string newest(std::int64_t count) {
  return localized("Showing the newest %@.", "", {std::to_string(count)});
}

std::string position(std::int64_t number, std::int64_t count, Moment date) {
  return localized("%@ of %@, %@", "",
                   {std::to_string(number), std::to_string(count), dateText(date)});
}

}  // namespace ombrel::ScreenshotCopy
