/*
 * Converts between the system clock and the stored seconds by way of Unix seconds, and writes a
 * date as UTC text.
 */
#include "base/date.h"

#include <fmt/format.h>

#include <cmath>
#include <ctime>

namespace ombrel {

Date Date::fromTimePoint(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  double unix = duration<double>(time.time_since_epoch()).count();
  return fromUnixSeconds(unix);
}

Date Date::now() { return fromTimePoint(std::chrono::system_clock::now()); }

std::chrono::system_clock::time_point Date::timePoint() const {
  using namespace std::chrono;
  return system_clock::time_point(
      duration_cast<system_clock::duration>(duration<double>(unixSeconds())));
}

std::string Date::iso8601() const {
  double unix = unixSeconds();
  // Rounding down keeps the fraction positive before 1970 too: -0.25 becomes second -1 and 750
  // milliseconds.
  double whole = std::floor(unix);
  auto millis = static_cast<int>(std::llround((unix - whole) * 1000.0));
  auto seconds = static_cast<std::time_t>(whole);
  // A fraction such as 0.9996 rounds to 1000 milliseconds, which must carry into the next second
  // to keep three digits.
  if (millis >= 1000) {
    millis -= 1000;
    seconds += 1;
  }
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", parts.tm_year + 1900,
                     parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                     millis);
}

}  // namespace ombrel
