#include "ui/game/screenshot_copy.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

#include "core/app_phrase.h"
#include "core/localizer.h"

namespace ombrel::ScreenshotCopy {

std::string dateText(Moment date, std::optional<std::string_view> timeZone) {
  const std::string locale = Phrase::formatLocale();
  std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createDateTimeInstance(
      icu::DateFormat::kLong, icu::DateFormat::kShort, icu::Locale(locale.c_str())));
  if (!formatter) return {};
  if (timeZone) {
    formatter->adoptTimeZone(icu::TimeZone::createTimeZone(
        icu::UnicodeString::fromUTF8(icu::StringPiece(timeZone->data(),
                                                      static_cast<std::int32_t>(timeZone->size())))));
  }
  const double milliseconds = static_cast<double>(
      std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count());
  icu::UnicodeString written;
  formatter->format(milliseconds, written);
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
