/*
 * Writes a count of seconds through ICU's number formatter, which picks the unit word and its
 * plural form for the locale, with an English text to fall back on.
 */
#include "base/duration_text.h"

#include <unicode/measunit.h>
#include <unicode/numberformatter.h>

#include "base/phrase.h"

namespace ombrel::DurationText {

std::string seconds(std::int64_t count, const std::optional<std::string>& locale) {
  namespace number = icu::number;
  UErrorCode status = U_ZERO_ERROR;
  // The calls up to locale() only build up settings; formatInt() does the work and toString()
  // passes over a failed status, so one check afterwards covers both.
  const icu::UnicodeString written = number::NumberFormatter::with()
                                         .unit(icu::MeasureUnit::getSecond())
                                         .unitWidth(UNUM_UNIT_WIDTH_FULL_NAME)
                                         .precision(number::Precision::integer())
                                         .locale(icu::Locale(Phrase::formatLocale(locale).c_str()))
                                         .formatInt(count, status)
                                         .toString(status);
  // Without the locale's data the English form still reads right.
  if (U_FAILURE(status)) return count == 1 ? "1 second" : std::to_string(count) + " seconds";
  std::string out;
  written.toUTF8String(out);
  return out;
}

}  // namespace ombrel::DurationText
