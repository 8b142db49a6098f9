#include "formats/authenticode_types.h"

#include <fmt/format.h>

#include <cmath>
#include <ctime>

namespace ombrel::Authenticode {

namespace {

// ISO 8601 in UTC to the whole second, as the log line shows a time stamp.
std::string wholeSecondsISO8601(const Date& date) {
  auto seconds = static_cast<std::time_t>(std::floor(date.unixSeconds()));
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", parts.tm_year + 1900, parts.tm_mon + 1,
                     parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
}

}  // namespace

std::string summary(const Via& via) {
  if (const auto* timestamp = std::get_if<ViaTimestamp>(&via)) {
    return fmt::format("timestamp {} {}", rawValue(timestamp->kind),
                       wholeSecondsISO8601(timestamp->time));
  }
  if (std::holds_alternative<ViaPinnedHash>(via)) return "pinned hash";
  return "valid now";
}

}  // namespace ombrel::Authenticode
