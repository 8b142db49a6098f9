#include "formats/authenticode_types.h"

#include <fmt/format.h>

#include <cmath>
#include <ctime>

namespace ombrel::Authenticode {

namespace {

constexpr std::array<std::string_view, 9> kFailureTexts = {
    "notPE",        "unsigned",    "digestMismatch",
    "badSignature", "wrongSigner", "expiredNoTimestamp",
    "badTimestamp", "untrusted",   "signerNotPinned",
};

// ISO 8601 in UTC to the whole second, as the log line shows a time stamp.
std::string wholeSecondsISO8601(const Date& date) {
  auto seconds = static_cast<std::time_t>(std::floor(date.unixSeconds()));
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", parts.tm_year + 1900, parts.tm_mon + 1,
                     parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
}

}  // namespace

std::string_view rawValue(TimestampKind kind) {
  return kind == TimestampKind::rfc3161 ? "rfc3161" : "pkcs9";
}

namespace timestamp_kind {
std::optional<TimestampKind> fromRaw(std::string_view text) {
  if (text == "rfc3161") return TimestampKind::rfc3161;
  if (text == "pkcs9") return TimestampKind::pkcs9;
  return std::nullopt;
}
}  // namespace timestamp_kind

std::string summary(const Via& via) {
  if (const auto* timestamp = std::get_if<ViaTimestamp>(&via)) {
    return fmt::format("timestamp {} {}", rawValue(timestamp->kind),
                       wholeSecondsISO8601(timestamp->time));
  }
  if (std::holds_alternative<ViaPinnedHash>(via)) return "pinned hash";
  return "valid now";
}

std::string_view rawValue(Failure failure) {
  return kFailureTexts[static_cast<std::size_t>(failure)];
}

namespace failure {

const std::array<Failure, 9>& allCases() {
  static const std::array<Failure, 9> cases = [] {
    std::array<Failure, 9> all{};
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<Failure>(i);
    return all;
  }();
  return cases;
}

std::optional<Failure> fromRaw(std::string_view text) {
  for (Failure candidate : allCases()) {
    if (rawValue(candidate) == text) return candidate;
  }
  return std::nullopt;
}

}  // namespace failure

}  // namespace ombrel::Authenticode
