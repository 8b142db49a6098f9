// What one player report sends to the players' list, and the rules that keep it coarse: the
// machine reduced to its chip family and memory, versions to their patterns, free texts cut
// and stripped of control characters.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compat/player_reports.h"
#include "model/ports/run_reports.h"

namespace ombrel {

struct ReportPayload {
  std::int64_t appID = 0;
  RunVerdict verdict = RunVerdict::great;
  std::string chip{};
  std::optional<std::int64_t> memoryGB{};
  std::string macOS{};
  std::string engine{};
  std::string app{};
  std::optional<std::int64_t> played{};
  bool firstSession = false;
  std::vector<std::string> settings{};
  std::vector<std::string> conditions{};
  std::optional<std::string> note{};

  bool operator==(const ReportPayload&) const = default;

  // None when the report's game has no Steam app id of at least 1.
  static std::optional<ReportPayload> make(const RunReport& report);
  // The keys in the order of the fields; absent optionals left out.
  nlohmann::json jsonObject() const;
  // Throws DecodingError when a required key is missing or of another kind.
  static ReportPayload fromJSON(const nlohmann::json& object);
};

namespace PlayerReportRules {

inline constexpr std::size_t settingsLimit = 9;
inline constexpr std::size_t conditionsLimit = 6;
inline constexpr std::size_t settingLength = 80;
inline constexpr std::size_t conditionLength = 120;
inline constexpr std::int64_t playedLimit = 1440;

// ", 16 GB" read as 4 to 512 gigabytes.
std::optional<std::int64_t> memoryGB(std::string_view text);
// "15.2" kept as it is (after a leading "macOS "); anything else gives the running
// system's version.
std::string macOSVersion(std::string_view text);
std::string engineName(std::string_view text);
std::string appVersion(std::string_view text);
// Without scalars of the general categories Cc and Cf.
std::string withoutControlCharacters(std::string_view text);
std::string line(std::string_view text, std::size_t limit, std::string_view fallback);
std::optional<std::string> note(std::string_view text);

// Where the running system's version comes from: major and minor, joined by ".". On Linux
// the distribution's VERSION_ID from os-release, "0.0" when it has none.
std::function<std::string()>& runningVersion();

}  // namespace PlayerReportRules

}  // namespace ombrel
