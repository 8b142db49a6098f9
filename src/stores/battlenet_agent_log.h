// Battle.net's agent logs inside a bottle: the ends of the newest logs are searched for the
// update error 2123 ("Permissions check failure (2123)") and the lines holding it counted.
// Only counts and a time leave the logs. Never fails; blocks on file reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "core/store.h"

namespace ombrel::BattleNetAgentLog {

inline constexpr std::string_view marker = "Permissions check failure (2123)";
inline constexpr int defaultLogs = 30;
inline constexpr std::int64_t defaultTailBytes = 4'000'000;

struct Report {
  std::int64_t logsRead = 0;
  std::int64_t logsWithFailure = 0;
  std::int64_t failures = 0;
  std::optional<Date> lastFailure;

  bool operator==(const Report&) const = default;
};

// The "Logs" folder of every "agent." entry of the agent folder, names in code-point order.
std::vector<std::filesystem::path> logFolders(const std::filesystem::path& bottleFolder);

// Lines of the bytes that hold the marker.
std::int64_t failureLines(std::string_view bytes);

Report scan(const std::filesystem::path& bottleFolder, int logs = defaultLogs,
            const std::optional<Date>& cutoff = std::nullopt,
            std::int64_t tailBytes = defaultTailBytes);

std::string summary(const Report& report, Store store);

}  // namespace ombrel::BattleNetAgentLog
