#include "base/percent.h"

#include <unicode/measunit.h>
#include <unicode/numberformatter.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/phrase.h"

namespace ombrel::Percent {

namespace {

namespace number = icu::number;

// Locales are few (the app's language and English), but a caller could pass any text.
constexpr std::size_t cacheLimit = 16;

// A localized formatter is immutable and formats from any thread at once, so the lock below
// guards only the lookup; the formatting runs outside it.
std::shared_ptr<const number::LocalizedNumberFormatter> makeFormatter(const std::string& locale) {
  return std::make_shared<const number::LocalizedNumberFormatter>(
      number::NumberFormatter::with()
          .unit(icu::MeasureUnit::getPercent())
          .scale(number::Scale::powerOfTen(2))
          .precision(number::Precision::integer())
          .roundingMode(UNUM_ROUND_HALFEVEN)
          .locale(icu::Locale(locale.c_str())));
}

// Guards formatters().
std::mutex cacheLock;

std::map<std::string, std::shared_ptr<const number::LocalizedNumberFormatter>>& formatters() {
  static std::map<std::string, std::shared_ptr<const number::LocalizedNumberFormatter>> made;
  return made;
}

std::shared_ptr<const number::LocalizedNumberFormatter> formatter(const std::string& locale) {
  {
    std::scoped_lock held(cacheLock);
    if (const auto found = formatters().find(locale); found != formatters().end()) {
      return found->second;
    }
  }
  // Made outside the lock: loading locale data is the slow part.
  auto made = makeFormatter(locale);
  std::scoped_lock held(cacheLock);
  if (formatters().size() >= cacheLimit) formatters().clear();
  return formatters().emplace(locale, std::move(made)).first->second;
}

}  // namespace

std::string text(double fraction, const std::optional<std::string>& locale) {
  // A NaN fails the lower test and becomes 0 before the upper limit applies.
  const double clamped = fraction >= 0 ? std::min(fraction, 1.0) : 0.0;
  const double whole = std::nearbyint(clamped * 100);
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString written =
      formatter(Phrase::formatLocale(locale))->formatDouble(clamped, status).toString(status);
  if (U_FAILURE(status)) return std::to_string(static_cast<int>(whole)) + "%";
  std::string out;
  written.toUTF8String(out);
  return out;
}

std::optional<std::string> optionalText(std::optional<double> fraction,
                                        const std::optional<std::string>& locale) {
  if (!fraction) return std::nullopt;
  return text(*fraction, locale);
}

}  // namespace ombrel::Percent
